// SPDX-License-Identifier: MIT
#include "parallel_transform.h"

#include <algorithm>
#include <limits>
#include <thread>

#include "engine/transformer.h"

namespace tolvex {

unsigned defaultThreadCount() {
    // glibc answers by opening and reading /sys/devices/system/cpu/online:
    // three system calls, which cost a small array more than its points.
    static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return cores;
}

std::size_t transformParallel(const ParallelRequest &r) {
    std::size_t failed = 0;
    if (r.threads == 1 || r.count < 2 * minimumPointsPerThread) {
        Transformer transformer(r.grids);
        transformer.setRefuseImpossibleCoordinates(r.refuseImpossible);
        transformer.setQuasigeoid(r.quasigeoid);
        failed = r.z ? transformer.transform(r.source, r.target, r.count, r.x, r.y, r.z, r.xOut,
                                             r.yOut, r.zOut, r.status, r.gridUsed)
                     : transformer.transform(r.source, r.target, r.count, r.x, r.y, r.xOut,
                                             r.yOut, r.status, r.gridUsed);
    } else {
        failed = transformInParallel(r.grids, r.quasigeoid, r.source, r.target, r.count, r.x,
                                     r.y, r.z, r.xOut, r.yOut, r.zOut, r.status,
                                     r.threads ? r.threads : defaultThreadCount(),
                                     r.refuseImpossible, r.gridUsed);
    }
    if (failed != 0 && r.failNan) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (std::size_t i = 0; i < r.count; ++i) {
            if (r.status[i] != 0) {
                r.xOut[i] = r.yOut[i] = nan;
                if (r.zOut) r.zOut[i] = nan;
            }
        }
    }
    return failed;
}

}  // namespace tolvex
