// SPDX-License-Identifier: MIT
#include "support/refused_threads.h"

namespace tolvex::testing {

// Windows has no process-wide default that makes every new thread fail.
RefusedThreads::RefusedThreads() = default;
RefusedThreads::~RefusedThreads() = default;

}  // namespace tolvex::testing
