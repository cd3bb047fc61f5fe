// SPDX-License-Identifier: MIT
#include "platform/search_folders.h"

#include <cstdlib>

namespace tolvex::programs {

std::string projUserDirectory() {
    const char *local = std::getenv("LOCALAPPDATA");
    if (local != nullptr && local[0] != '\0') return std::string(local) + "\\proj\\";
    return {};
}

char pathListSeparator() { return ';'; }

// A drive letter ("C:grid.gsb") names a folder too.
bool hasFolder(const std::string &path) { return path.find_first_of("/\\:") != std::string::npos; }

}  // namespace tolvex::programs
