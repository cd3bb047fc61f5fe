// SPDX-License-Identifier: MIT
// GridChain: an ordered list of loaded grids for one datum shift, the first
// the most wanted: a state's own grid, say, then BeTA2007 for the rest of
// the country.  Read-only; shared by any number of Transformers in any
// number of threads without a lock.
//
// Which grid a point takes:
//
// - A point takes the first grid of the chain with a sub-grid holding it,
//   by that grid's own rule: the last of its sub-grids whose bounds hold
//   the point, south and east bounds inclusive, north and west exclusive.
//   The forward shift (DHDN90 to ETRS89) chooses by the DHDN90 position,
//   the inverse by the ETRS89 position.  A point no grid holds fails with
//   outsideGrid (24).
// - A chain of one grid shifts exactly as that grid alone does, which is
//   what the library's exports do.
// - From two grids on, the chain follows PROJ's use of a list of grids
//   (hgridshift +grids=A,B, or +nadgrids=A,B): forward, the chosen
//   sub-grid's shifts are applied once, with the same bits as that grid
//   alone gives.  The inverse takes four evaluations as a single grid does,
//   but each estimate's cell must lie whole within the current sub-grid;
//   an estimate that leaves it moves the iteration to the sub-grid the
//   chain chooses at the estimate (a parent sub-grid, or a grid further on
//   in the chain), where PROJ switches grids in the same way, and stays
//   there.  An estimate that no other sub-grid holds fails with 24.  So an
//   ETRS89 point just inside a state grid whose DHDN90 position lies
//   outside it takes BeTA2007 for the rest of its iteration, as in PROJ.
//
// Where PROJ 9.1 differs: it counts a point as inside a grid's extent on
// every side, and up to 1e-5 of the node spacings (their sum) beyond it, so
// points on a north or west edge, or within that tolerance outside any
// edge, may take another grid there than here; among overlapping top-level
// sub-grids it takes the first and nests children by PARENT, where the
// chain takes the last in the file (the same for files that list parents
// before their children); its inverse iterates to convergence (1e-12
// radians) rather than four times, and an estimate that no grid holds
// gives the last estimate instead of failing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "frame/error_code.h"
#include "geodesy/coord_pair.h"
#include "geodesy/reference_systems.h"

namespace tolvex {

class Grid;
class ShiftGrid;

class GridChain {
public:
    // Grid indices fit in 16 bits with -1 for none.
    static constexpr std::size_t maxGrids = 32767;

    // `grids`: one to maxGrids loaded grids, none null, in the order of
    // preference.  Throws std::invalid_argument otherwise.
    explicit GridChain(std::vector<std::shared_ptr<const Grid>> grids);

    std::size_t size() const { return grids_.size(); }
    const std::vector<std::shared_ptr<const Grid>> &grids() const { return grids_; }

    // Whether every grid's ellipsoids fit the systems' axes in the
    // direction given: none, or gridMismatch (25) as for one grid.
    ErrorCode checkEllipsoids(const Ellipsoid &source, const Ellipsoid &target,
                              bool forward) const;

    // Shifts `point` (x longitude, y latitude, decimal degrees, east
    // positive) in place by the rule above; `gridIndex` receives the index
    // of the grid whose shifts it took (the last one for an inverse that
    // moved on).  Returns none, outsideGrid (24) or readError (20) as
    // Grid::shiftPoint() does, with `point` and `gridIndex` untouched.
    // Safe from any number of threads at once; allocates nothing.
    ErrorCode shiftPoint(CoordPair &point, bool forward, int &gridIndex) const;

private:
    struct Place {
        int grid;
        int32_t subGrid;
    };
    // The chain's choice at a point in arc-seconds, longitude positive west.
    bool placeAt(double lambdaW, double phiS, Place &place) const;

    std::vector<std::shared_ptr<const Grid>> grids_;
    std::vector<const ShiftGrid *> tables_;  // grids_[i]'s, for the per-point path
};

}  // namespace tolvex
