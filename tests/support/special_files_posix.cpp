// SPDX-License-Identifier: MIT
#include "support/special_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace tolvex::testing {

std::string makeWaitingPipe(const std::string &path) {
    if (mkfifo(path.c_str(), 0600) != 0) ADD_FAILURE() << "cannot create " << path;
    return path;
}

void releaseWaitingPipe(const std::string &path) {
    const int writer = open(path.c_str(), O_WRONLY);
    if (writer >= 0) close(writer);
}

void removeWaitingPipe(const std::string &path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

std::string characterDevice() { return "/dev/null"; }

}  // namespace tolvex::testing
