// SPDX-License-Identifier: MIT
#include "parallel_transform.h"

#include <algorithm>
#include <limits>
#include <thread>

#include "engine/transformer.h"

namespace tolvex {

unsigned defaultThreadCount() { return std::max(1u, std::thread::hardware_concurrency()); }

std::size_t transformParallel(const ParallelRequest &r) {
    const std::size_t failed = transformInParallel(r.grids, r.source, r.target, r.count, r.x,
                                                   r.y, r.xOut, r.yOut, r.status, r.threads,
                                                   r.refuseLatitudesBeyondPoles, r.gridUsed);
    if (failed != 0 && r.failNan) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (std::size_t i = 0; i < r.count; ++i) {
            if (r.status[i] != 0) r.xOut[i] = r.yOut[i] = nan;
        }
    }
    return failed;
}

}  // namespace tolvex
