// SPDX-License-Identifier: MIT
#include "grid_lookup.h"

#include "platform/file_exists.h"

namespace tolvex::cli {

GridChoice chooseGrid(const std::optional<std::string> &option, const char *environment,
                      const std::string &programDirectory) {
    if (option) return {*option, true};
    if (environment != nullptr && *environment != '\0') return {environment, true};
    if (!programDirectory.empty()) {
        const std::string beside = programDirectory + installedGridName;
        if (programs::fileExists(beside)) return {beside, false};
    }
    if (programs::fileExists(systemGridPath)) return {systemGridPath, false};
    return {};
}

}  // namespace tolvex::cli
