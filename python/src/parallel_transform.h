// SPDX-License-Identifier: MIT
// Transforming a large array on every core, through the engine's own cut
// (one run of points per thread, each with a Transformer of its own over
// the one shared, read-only chain of grids), for the Python package: failed
// points can become NaN.  Each point's result is what a single Transformer gives
// for it, whatever the cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/coordinate_system.h"

namespace tolvex {

class GridChain;
class VerticalGrid;

struct ParallelRequest {
    CoordinateSystem source;
    CoordinateSystem target;
    std::shared_ptr<const GridChain> grids;  // null: datum shifts fail with 23
    std::size_t count;
    const double *x;  // metres or decimal degrees, as the source system says
    const double *y;
    double *xOut;  // may not overlap x and y
    double *yOut;
    uint16_t *status;  // each point's error code, 0 for success
    bool failNan;      // failed points get NaN rather than 0 and 0
    unsigned threads;  // 0: defaultThreadCount() for an array worth splitting
    // Geographic latitudes beyond +-90 degrees fail with 6 (see Transformer).
    bool refuseImpossible = false;
    // Each point's grid, its index in `grids`, or -1 (may be null).
    int16_t *gridUsed = nullptr;
    // Heights (both null: none), converted as the systems' height parts
    // say through `quasigeoid`; zOut may not overlap the inputs.
    const double *z = nullptr;
    double *zOut = nullptr;
    std::shared_ptr<const VerticalGrid> quasigeoid = nullptr;
};

// Threads a large array uses by default: one per core, as the system
// said at the first call.
unsigned defaultThreadCount();

// Runs the request; returns the number of failed points.  An array too
// short to be split (below 2 * minimumPointsPerThread points) runs on the
// calling thread, and the system is not asked how many cores it has.
std::size_t transformParallel(const ParallelRequest &request);

}  // namespace tolvex
