// SPDX-License-Identifier: MIT
// The grid files a datum shift in the server takes, found and loaded once
// per backend and kept for its life: a backend converts row after row,
// query after query, and none of them should open a file again.
//
// Which files: those the call names, else those of the setting
// tolvex.grids, else /usr/share/proj/BETA2007.gsb (Debian's proj-data).  A
// bare file name is looked for in the folders of tolvex.grid_path, then in
// /usr/share/proj, and never in the server's working folder (the data
// directory); a name with a folder is taken as it is.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "conversion_plan.h"
#include "engine/coordinate_system.h"

namespace tolvex {
class GridChain;
}

namespace tolvex::postgres {

struct GridRequest {
    std::vector<std::string> names;     // named by the call, in their order
    bool named = false;                 // the call named grids (names then not empty)
    std::vector<std::string> defaults;  // tolvex.grids
    std::vector<std::string> folders;   // tolvex.grid_path
};

// A loaded chain and the files it came from, in its order.
struct LoadedGrids {
    std::shared_ptr<const GridChain> chain;
    std::vector<std::string> paths;
};

struct GridProblem {
    TolvexOutcome outcome = TOLVEX_TRANSFORMED;  // none
    std::string message, hint;
};

// The chain of the grids `request` names, loaded now or earlier in this
// backend.  False with `problem` set when a file is missing, cannot be
// opened or is no grid.  Throws std::bad_alloc only.
bool loadGrids(const GridRequest &request, LoadedGrids &grids, GridProblem &problem);

// Whether a grid of the chain cannot shift from `source` to `target` (a
// grid for another datum); `problem` then names the first such grid.
bool findMisfit(const LoadedGrids &grids, const CoordinateSystem &source,
                const CoordinateSystem &target, GridProblem &problem);


}  // namespace tolvex::postgres
