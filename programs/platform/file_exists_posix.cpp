// SPDX-License-Identifier: MIT
#include "platform/file_exists.h"

#include <sys/stat.h>

namespace tolvex::programs {

bool fileExists(const std::string &path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

}  // namespace tolvex::programs
