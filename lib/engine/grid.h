// SPDX-License-Identifier: MIT
// Grid: one grid-shift file, loaded once and read-only afterwards.  A
// loaded Grid may be shared by any number of Transformers in any number of
// threads without a lock.  NTv2 files load here; other formats are read
// elsewhere into a ShiftGrid, which adopt() turns into a Grid.
#pragma once

#include <cstdint>
#include <memory>

#include "frame/error_code.h"
#include "geodesy/coord_pair.h"
#include "geodesy/reference_systems.h"

namespace tolvex {

class GridFile;
class ShiftGrid;

class Grid {
public:
    // Loads the NTv2 file at `path` (null names nothing).  Returns
    // ErrorCode::none with `grid` set, or cannotOpenFile (19), readError (20)
    // or outOfMemory (18) with `grid` untouched.  `pastOverview`, when given,
    // tells whether the failure came after the file's overview header was
    // accepted (the exports then drop the grid they held).  Never throws.
    static ErrorCode load(const char *path, std::shared_ptr<const Grid> &grid,
                          bool *pastOverview = nullptr);

    // A Grid holding `shiftGrid` (not null), as a reader of another format
    // built it.  Returns none with `grid` set, or outOfMemory (18).
    static ErrorCode adopt(std::unique_ptr<const ShiftGrid> shiftGrid,
                           std::shared_ptr<const Grid> &grid);

    ~Grid();
    Grid(const Grid &) = delete;
    Grid &operator=(const Grid &) = delete;

    // Whether node shifts are served from the file rather than memory.
    bool nodesOnFile() const;

    // Whether the file's ellipsoids fit the source and target systems' axes
    // in the direction given: none, or gridMismatch (25).
    ErrorCode checkEllipsoids(const Ellipsoid &source, const Ellipsoid &target,
                              bool forward) const;

    // Shifts `point` (x longitude, y latitude, decimal degrees, east
    // positive) in place: forward applies the interpolated shifts once,
    // inverse inverts them in four evaluations.  Returns none, outsideGrid
    // (24) or readError (20, a node record could not be read, or a file
    // served from disk was written to since the load: from then on every
    // point fails so) with `point` untouched.  Safe to call from any number
    // of threads at once.
    ErrorCode shiftPoint(CoordPair &point, bool forward) const;

    // A sub-grid's bounds in decimal degrees, east and north positive.
    struct Extent {
        double west, east, south, north;
    };
    // The sub-grids, in the order of the file.  `index` below subGridCount().
    uint32_t subGridCount() const;
    Extent subGridExtent(uint32_t index) const;

    // The loaded tables, read-only; the lanes of the batch path read them.
    const ShiftGrid &shiftGrid() const;

private:
    Grid() = default;
    GridFile *file_ = nullptr;
};

}  // namespace tolvex
