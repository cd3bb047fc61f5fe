// SPDX-License-Identifier: MIT
// The existence test the walkthrough makes before it hands a path to the
// library.
#pragma once

#include <string>

namespace tolvex::demo {

// Whether anything exists at `path`: a file, a directory or any other
// entry; a symbolic link counts when its target exists.
bool fileExists(const std::string &path);

}  // namespace tolvex::demo
