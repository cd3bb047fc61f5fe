// SPDX-License-Identifier: MIT
#include "platform/program_directory.h"

#include <windows.h>

#include <vector>

namespace tolvex::programs {

// The directory comes back in the ANSI code page, the form in which the
// programs hand a grid's path to the library.  A path the code page
// cannot spell, or one longer than any the system accepts, gives nothing.
std::string programDirectory() {
    std::vector<char> name(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return {};
        if (length < name.size()) {
            std::string path(name.data(), length);
            const std::size_t separator = path.find_last_of("\\/");
            if (separator == std::string::npos) return {};
            path.resize(separator + 1);
            if (path.find('?') != std::string::npos) return {};  // unspellable characters
            return path;
        }
        if (name.size() >= 32768) return {};
        name.resize(name.size() * 2);
    }
}

}  // namespace tolvex::programs
