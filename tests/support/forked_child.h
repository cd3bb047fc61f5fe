// SPDX-License-Identifier: MIT
// A child process made by fork() from a running, multithreaded test, as
// Python's multiprocessing makes them: only the forking thread goes on in
// the child, and whatever another thread held at that moment stays held.
#pragma once

#include <chrono>
#include <functional>

namespace tolvex::testing {

enum class ChildEnd {
    exitedZero,
    failed,    // exited with another status, or was killed by a signal
    hung,      // still running after the bound; killed
    noFork,    // the system has no fork() (Windows)
};

// Forks; the child runs `body` and leaves at once with its result as exit
// status (no exit handlers, no destructors).  Waits at most `bound` for it.
ChildEnd runInForkedChild(const std::function<int()> &body, std::chrono::milliseconds bound);

}  // namespace tolvex::testing
