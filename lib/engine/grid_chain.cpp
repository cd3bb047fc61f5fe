// SPDX-License-Identifier: MIT
#include "engine/grid_chain.h"

#include <stdexcept>

#include "engine/grid.h"
#include "ntv2/bilinear.h"
#include "ntv2/shift_grid.h"

namespace tolvex {

// Shifts a point through an ordered list of grids. The constructor keeps the grids and a parallel
// list of their tables; placeAt() walks the tables to pick a grid and sub-grid, and shiftPoint()
// iterates from that place, choosing again when an estimate leaves it. A one-grid chain skips
// placeAt() and leaves the work to its table.
GridChain::GridChain(std::vector<std::shared_ptr<const Grid>> grids) : grids_(std::move(grids)) {
    if (grids_.empty() || grids_.size() > maxGrids)
        throw std::invalid_argument("a chain holds 1 to 32767 grids");
    for (const std::shared_ptr<const Grid> &grid : grids_) {
        if (!grid) throw std::invalid_argument("a chain holds no empty grid");
        // The raw pointer stays valid because grids_ shares ownership of the Grid; both lists use
        // the same index.
        tables_.push_back(&grid->shiftGrid());
    }
}

ErrorCode GridChain::checkEllipsoids(const Ellipsoid &source, const Ellipsoid &target,
                                     bool forward) const {
    for (const std::shared_ptr<const Grid> &grid : grids_) {
        const ErrorCode error = grid->checkEllipsoids(source, target, forward);
        if (error != ErrorCode::none) return error;
    }
    return ErrorCode::none;
}

bool GridChain::placeAt(double lambdaW, double phiS, Place &place) const {
    for (std::size_t i = 0; i < tables_.size(); ++i) {
        const int32_t subGrid = tables_[i]->subGridAt(lambdaW, phiS);
        if (subGrid >= 0) {
            place = {static_cast<int>(i), subGrid};
            return true;
        }
    }
    return false;
}

ErrorCode GridChain::shiftPoint(CoordPair &point, bool forward, int &gridIndex) const {
    if (tables_.size() == 1) {
        const ErrorCode error = tables_[0]->shiftPoint(point, forward);
        if (error == ErrorCode::none) gridIndex = 0;
        return error;
    }
    // The same expressions as a single grid's, so the same bits.
    const double lambdaW0 = point.x * arcSecondsPerDegree * -1.0;
    const double phiS0 = point.y * arcSecondsPerDegree;
    Place place{};
    if (!placeAt(lambdaW0, phiS0, place)) return ErrorCode::outsideGrid;

    const int evaluations = forward ? forwardEvaluations : inverseEvaluations;
    double lambdaW = lambdaW0;
    double phiS = phiS0;
    for (int evaluation = 0; evaluation < evaluations; ++evaluation) {
        double deltaLambda, deltaPhi;
        ErrorCode error = tables_[place.grid]->shiftsAt(static_cast<uint32_t>(place.subGrid),
                                                        lambdaW, phiS, deltaLambda, deltaPhi);
        // At evaluation 0 the place was chosen for this very position, so outsideGrid is final
        // there and falls through to the return below.
        if (error == ErrorCode::outsideGrid && evaluation > 0) {
            // The estimate left the sub-grid: go on where the chain places it.
            Place next{};
            // Getting the same sub-grid back would only repeat the failure, so it ends the search
            // like finding none.
            if (!placeAt(lambdaW, phiS, next) ||
                (next.grid == place.grid && next.subGrid == place.subGrid))
                return ErrorCode::outsideGrid;
            place = next;
            error = tables_[place.grid]->shiftsAt(static_cast<uint32_t>(place.subGrid), lambdaW,
                                                  phiS, deltaLambda, deltaPhi);
        }
        if (error != ErrorCode::none) return error;
        nextEstimate(forward, lambdaW0, phiS0, deltaLambda, deltaPhi, lambdaW, phiS);
    }
    // `point` is first written here, so every earlier failure leaves it untouched. The sign turns
    // back to east positive: a lambdaW of -36000 gives 10 degrees.
    point.x = (lambdaW * -1.0) / arcSecondsPerDegree;
    point.y = phiS / arcSecondsPerDegree;
    gridIndex = place.grid;
    return ErrorCode::none;
}

}  // namespace tolvex
