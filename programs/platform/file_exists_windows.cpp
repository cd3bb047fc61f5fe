// SPDX-License-Identifier: MIT
#include "platform/file_exists.h"

#include <windows.h>

namespace tolvex::programs {

// The path is handed to the library as it is, so it is tested the way the
// library opens it: 8-bit, in the ANSI code page.
bool fileExists(const std::string &path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace tolvex::programs
