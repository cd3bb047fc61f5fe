// SPDX-License-Identifier: MIT
// Whether this process still has a file open: what a release must undo.
#pragma once

#include <string>

namespace tolvex::testing {

// True while the process holds `path` open for anything.
bool processHoldsOpen(const std::string &path);

}  // namespace tolvex::testing
