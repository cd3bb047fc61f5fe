// SPDX-License-Identifier: MIT
// Which grid file a datum shift uses: --grid, then $TOLVEX_GRID, then the
// copy installed beside the program, then the one of Debian's proj-data.
#pragma once

#include <optional>
#include <string>

namespace tolvex::cli {

struct GridChoice {
    std::string path;    // empty when nothing was named and nothing found
    bool named = false;  // given by --grid or TOLVEX_GRID: its failure is an error
};

GridChoice chooseGrid(const std::optional<std::string> &option, const char *environment,
                      const std::string &programDirectory);

// Where the Debian package puts the grid.
constexpr const char *systemGridPath = "/usr/share/proj/BETA2007.gsb";
// The name of the copy installed beside the programs.
constexpr const char *installedGridName = "BeTA2007.gsb";

}  // namespace tolvex::cli
