// SPDX-License-Identifier: MIT
#include "support/forked_child.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace tolvex::testing {

ChildEnd runInForkedChild(const std::function<int()> &body, std::chrono::milliseconds bound) {
    const pid_t child = fork();
    if (child < 0) return ChildEnd::failed;
    if (child == 0) _exit(body());

    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) break;
        if (ended < 0) return ChildEnd::failed;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return ChildEnd::hung;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildEnd::exitedZero : ChildEnd::failed;
}

}  // namespace tolvex::testing
