// SPDX-License-Identifier: MIT
// ParameterCache: the four system numbers of the last transformation.  While
// a call names the same four numbers (and static use is on), the stages
// reuse the set-up they kept instead of recomputing it.
#pragma once

#include <cstdint>

namespace tolvex {

struct ParameterCache {
    uint16_t lastCoordSysS = 0;
    uint16_t lastCoordSysT = 0;
    uint16_t lastRefSysS = 0;  // after the mapping of WGS84 to ETRS89
    uint16_t lastRefSysT = 0;
    // Every number is a legal key (0 is handled as geographic), so a
    // forgotten key is marked apart: zeroing the numbers let a caller who
    // passes zeros skip the set-up, and with it a new grid's ellipsoid check.
    bool forgotten = true;
    // Set by each call before its stages run: true makes every stage of the
    // call run its set-up.
    bool recompute = true;

    // Forgetting the key makes the next call recompute every set-up.
    void forget() {
        lastCoordSysS = lastCoordSysT = lastRefSysS = lastRefSysT = 0;
        forgotten = true;
    }
};

}  // namespace tolvex
