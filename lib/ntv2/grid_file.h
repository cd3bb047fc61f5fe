// SPDX-License-Identifier: MIT
// GridFile: the process's one NTv2 grid, as setntvbinaryfile() replaces it:
// a ShiftGrid, and the rule for what a failed load leaves behind.
#pragma once

#include <cstdint>
#include <memory>

#include "frame/error_code.h"
#include "geodesy/coord_pair.h"
#include "geodesy/reference_systems.h"
#include "ntv2/shift_grid.h"

namespace tolvex {

class GridFile {
public:
    GridFile() = default;
    GridFile(const GridFile &) = delete;
    GridFile &operator=(const GridFile &) = delete;

    // Loads the NTv2 file at `path`, replacing the current grid.  Returns
    // ErrorCode::none, or 19, 20 or 18 as ShiftGrid::load() says.  A failure
    // before the overview header is accepted keeps an earlier grid held in
    // memory serving; any other failure, and any failure while the earlier
    // grid was served from its file, leaves no grid.  `pastOverview`, when
    // given, receives whether the failure came after the overview header
    // was accepted.  Never throws.
    ErrorCode load(const char *path, bool *pastOverview = nullptr);

    // Holds `grid` from now on, in place of any grid held before.
    void adopt(std::unique_ptr<const ShiftGrid> grid) { grid_ = std::move(grid); }

    // Frees every table and closes the file: no grid afterwards.
    void release() { grid_.reset(); }

    // The loaded grid, or null.
    const ShiftGrid *grid() const { return grid_.get(); }

    // 0 when no grid is held.
    uint32_t subGridCount() const { return grid_ ? grid_->subGridCount() : 0; }
    bool nodesOnFile() const { return grid_ && grid_->nodesOnFile(); }
    const SubGridHeader &subGridHeader(uint32_t index) const { return grid_->subGridHeader(index); }

    // As ShiftGrid's; with no grid held, the check gives gridMismatch (25)
    // and the shift gridNotInitialised (23).
    ErrorCode checkEllipsoids(const Ellipsoid &source, const Ellipsoid &target,
                              bool forward) const {
        return grid_ ? grid_->checkEllipsoids(source, target, forward) : ErrorCode::gridMismatch;
    }
    ErrorCode shiftPoint(CoordPair &point, bool forward) const {
        return grid_ ? grid_->shiftPoint(point, forward) : ErrorCode::gridNotInitialised;
    }

private:
    std::unique_ptr<const ShiftGrid> grid_;
};

}  // namespace tolvex
