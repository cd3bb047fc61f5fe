// SPDX-License-Identifier: MIT
#include "support/forked_child.h"

namespace tolvex::testing {

ChildEnd runInForkedChild(const std::function<int()> &, std::chrono::milliseconds) {
    return ChildEnd::noFork;
}

}  // namespace tolvex::testing
