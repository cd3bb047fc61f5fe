// SPDX-License-Identifier: MIT
#include "support/open_files.h"

#include <filesystem>
#include <system_error>

namespace tolvex::testing {

// Every open descriptor is a link in /proc/self/fd to what it has open.
bool processHoldsOpen(const std::string &path) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(path, error);
    if (error) return false;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        if (std::filesystem::read_symlink(entry.path(), error) == target) return true;
    }
    return false;
}

}  // namespace tolvex::testing
