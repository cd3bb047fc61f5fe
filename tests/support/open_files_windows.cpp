// SPDX-License-Identifier: MIT
#include "support/open_files.h"

#include <windows.h>

namespace tolvex::testing {

// Windows has no list of a process's files to read; an open that shares
// nothing fails while any handle to the file is open, this process's
// among them.
bool processHoldsOpen(const std::string &path) {
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    return false;
}

}  // namespace tolvex::testing
