// SPDX-License-Identifier: MIT
// LibraryLock: the one process-wide mutual-exclusion lock.  Created when the
// library is loaded, destroyed when it is unloaded; taken only while
// multithreading is switched on, and never twice by one thread.
#pragma once

namespace tolvex {

class LibraryLock {
public:
    // False when the operating system refused the lock; enter and leave are
    // then no-ops, which is only reachable in a process already out of memory.
    bool create();
    void enter();
    void leave();
    void destroy();

private:
    void *mutex_ = nullptr;  // heap-allocated pthread_mutex_t or CRITICAL_SECTION
};

}  // namespace tolvex
