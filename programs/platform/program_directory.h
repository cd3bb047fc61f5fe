// SPDX-License-Identifier: MIT
// Where the program's own executable lies.
#pragma once

#include <string>

namespace tolvex::programs {

// The directory of the running executable, ending with its separator ("/",
// or "\\" on Windows); empty when the system cannot tell.  The working
// directory plays no part.
std::string programDirectory();

}  // namespace tolvex::programs
