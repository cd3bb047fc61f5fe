// SPDX-License-Identifier: MIT
// The existence test the programs make before they hand a path to the
// library: the demo for its grid, the tool for the grids it looks for.
#pragma once

#include <string>

namespace tolvex::programs {

// Whether anything exists at `path`: a file, a directory or any other
// entry; a symbolic link counts when its target exists.
bool fileExists(const std::string &path);

}  // namespace tolvex::programs
