// SPDX-License-Identifier: MIT
// CoordinateSystem: one side of a transformation, in the numbers that
// coordtransbeta() takes for it.
#pragma once

#include <cstdint>

namespace tolvex {

// The heights that ride along with the plan coordinates.
enum class HeightSystem : uint8_t {
    none,         // no height part: a height column is copied unchanged
    ellipsoidal,  // ETRS89 ellipsoidal heights h (GRS80), metres
    dhhn2016,     // DHHN2016 normal heights H = h - zeta (GCG2016), metres
};

struct CoordinateSystem {
    uint16_t coordSys = 6;  // 2 Gauss-Krueger, 3 UTM, 6 geographic (any other: 6)
    uint16_t refSys = 163;  // 162 DHDN90, 163 ETRS89, 10 WGS84 (handled as 163)
    uint16_t strip = 0;     // projected only: 0 natural strip (zone), n strip n
    bool noStrip = false;   // with strip != 0: the easting carries no strip number
    HeightSystem height = HeightSystem::none;
};

}  // namespace tolvex
