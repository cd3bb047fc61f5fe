// SPDX-License-Identifier: MIT
// Which grid files a datum shift uses, in their order of priority: those
// named by --grid (given several times), else those TOLVEX_GRID lists, else
// the BeTA2007 copy installed beside the program, else Debian's.  A grid
// named by a bare file name that is not in the current folder is looked
// for in the folders TOLVEX_GRID_PATH lists, beside the program, in PROJ's
// user folder and in /usr/share/proj, in that order.
#pragma once

#include <string>
#include <vector>

#include "gridfiles/grid_files.h"

namespace tolvex::cli {

struct GridSearch {
    std::string programDirectory;   // with its separator at the end; may be empty
    std::string projUserDirectory;  // likewise
    std::string gridPath;           // the value of TOLVEX_GRID_PATH, or empty
    char listSeparator = ':';       // between the entries of TOLVEX_GRID and TOLVEX_GRID_PATH
    bool (*exists)(const std::string &path) = nullptr;
    bool (*hasFolder)(const std::string &path) = nullptr;
};

struct GridChoice {
    std::vector<std::string> paths;  // empty when nothing was named and nothing found
    bool named = false;  // given by --grid or TOLVEX_GRID: a failure is an error
};

GridChoice chooseGrids(const std::vector<std::string> &options, const char *environment,
                       const GridSearch &search);

// The file the name `name` stands for: `name` itself when it names a folder
// or exists as it is, else the first of the search folders that holds it,
// else `name` (which then fails to open).
std::string findGridFile(const std::string &name, const GridSearch &search);

using tolvex::splitList;  // lib/gridfiles/grid_files.h

// Where the Debian package puts the grid.
constexpr const char *systemGridPath = "/usr/share/proj/BETA2007.gsb";
// The name of the copy installed beside the programs.
constexpr const char *installedGridName = "BeTA2007.gsb";
// PROJ's folder of the grids a system installs.
constexpr const char *systemGridDirectory = "/usr/share/proj/";

}  // namespace tolvex::cli
