// SPDX-License-Identifier: MIT
#include "platform/program_directory.h"

#include <filesystem>
#include <system_error>

namespace tolvex::programs {

std::string programDirectory() {
    // The kernel's link to the executable, resolved, whatever the program
    // was started as (a relative path, a symbolic link, a name on PATH).
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !executable.is_absolute()) return {};
    std::string directory = executable.parent_path().string();
    if (directory.empty() || directory.back() != '/') directory += '/';
    return directory;
}

}  // namespace tolvex::programs
