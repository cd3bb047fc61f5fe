// SPDX-License-Identifier: MIT
#include "platform/search_folders.h"

#include <cstdlib>

namespace tolvex::programs {

std::string projUserDirectory() {
    const char *data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return std::string(data) + "/proj/";
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/proj/";
    return {};
}

char pathListSeparator() { return ':'; }

bool hasFolder(const std::string &path) { return path.find('/') != std::string::npos; }

}  // namespace tolvex::programs
