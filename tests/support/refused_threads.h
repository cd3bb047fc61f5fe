// SPDX-License-Identifier: MIT
// A process in which no new thread can be started, as when its address
// space or its thread quota is used up: for the code that must carry on
// with the threads it has.
#pragma once

namespace tolvex::testing {

class RefusedThreads {
public:
    // From now on, starting a thread with default attributes fails (its
    // default stack is too large to be mapped), until this object is gone.
    RefusedThreads();
    ~RefusedThreads();
    RefusedThreads(const RefusedThreads &) = delete;
    RefusedThreads &operator=(const RefusedThreads &) = delete;

    // False where the system offers no way to do this (Windows).
    bool active() const { return active_; }

private:
    bool active_ = false;
    unsigned long long previousStackSize_ = 0;
};

}  // namespace tolvex::testing
