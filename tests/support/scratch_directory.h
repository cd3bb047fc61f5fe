// SPDX-License-Identifier: MIT
// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace tolvex::testing {

class ScratchDirectory {
public:
    // create_directory reports whether it made the directory: a name that
    // another process took meanwhile is never shared, a fresh one is drawn.
    ScratchDirectory() {
        std::random_device seed;
        std::mt19937_64 draw(seed());
        const std::filesystem::path temporary = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::filesystem::path candidate = temporary / ("tolvex-" + std::to_string(draw()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) {
                path_ = candidate;
                return;
            }
        }
        ADD_FAILURE() << "cannot create a directory in " << temporary;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory &) = delete;
    ScratchDirectory &operator=(const ScratchDirectory &) = delete;

    std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace tolvex::testing
