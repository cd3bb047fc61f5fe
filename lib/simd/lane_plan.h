// SPDX-License-Identifier: MIT
// LanePlan: what the lanes of the batch path read, filled once per batch by
// the engine: the stages' set-ups, the strip options, and the grid's
// sub-grids in the order a point's sub-grid is searched.  Plain data, so
// that the kernels of every level, each compiled for its own instruction
// set, share nothing else with the rest of the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geodesy/reference_systems.h"
#include "ntv2/shift_grid.h"

namespace tolvex {

class NodeCache;

// One sub-grid as the lanes interpolate in it (see ShiftGrid::shiftPoint).
struct LaneSubGrid {
    SubGridHeader bounds;  // arc-seconds, longitude positive west
    double nodesPerRow;    // whole numbers, as the lanes compute indices
    double nodeCount;
    double rowCount;
    // The node shifts in memory, or null: then served by nodeCache from
    // the node records at firstNodeOffset, as far as it has them cached.
    const float *latShifts;
    const float *lonShifts;
    const float *pairedShifts;  // both, node by node (ShiftGrid::pairedShifts)
    const NodeCache *nodeCache;
    int64_t firstNodeOffset;
    int16_t grid;  // the index of its grid in a chain, 0 for a grid alone
};

// Appends the sub-grids of `grid` in the order a point's sub-grid is
// searched, marked as grid `gridIndex`: the last in the file first, since
// where sub-grids overlap the later one wins.  Each point takes the first
// sub-grid that holds it; a chain of grids appends one grid's sub-grids
// after another's.
void appendLaneSubGrids(const ShiftGrid &grid, int16_t gridIndex,
                        std::vector<LaneSubGrid> &subGrids);

// Where the inverse projection takes an easting's strip from.
enum class EastingStrip : uint8_t {
    millions,           // strip 0 given: the easting's millions
    given,              // the given strip, within 3 of the easting's millions
    givenWithoutNumber  // the given strip; the easting carries no number
};

struct LanePlan {
    // Inverse projection of the source, when the source is projected.
    bool inverse = false;
    InverseParameters inverseParameters{};
    EastingStrip eastingStrip = EastingStrip::millions;
    double givenStrip = 0.0;

    // Datum shift, when the reference systems differ.
    bool shift = false;
    bool shiftForward = false;  // from the lower to the higher system number
    const LaneSubGrid *subGrids = nullptr;
    std::size_t subGridCount = 0;
    // Every cell of a point's evaluations must lie whole within its
    // sub-grid, as a chain of grids asks; otherwise cells are checked
    // against the node range only, as a grid alone asks.
    bool wholeCells = false;

    // Forward projection into the target, when the target is projected.
    bool forward = false;
    ForwardParameters forwardParameters{};
    double requestedStrip = 0.0;  // 0: the natural strip
    bool withStripNumber = true;

    // No shift and one coordinate system on both sides: a result within
    // the tolerance of its input snaps back onto it.
    bool snapBack = false;
};

}  // namespace tolvex
