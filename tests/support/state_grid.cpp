// SPDX-License-Identifier: MIT
#include "support/state_grid.h"

#include <cmath>

namespace tolvex::testing::state {

namespace {

constexpr double arcSecondsPerDegree = 3600.0;

Ntv2SubGrid sampled(double westDeg, double eastDeg, double southDeg, double northDeg,
                    double spacing, bool child) {
    const double spacingDeg = spacing / arcSecondsPerDegree;
    return regularSubGrid(southDeg * arcSecondsPerDegree, northDeg * arcSecondsPerDegree,
                          -eastDeg * arcSecondsPerDegree, -westDeg * arcSecondsPerDegree, spacing,
                          spacing, [&](int row, int column) {
                              return shiftAt(eastDeg - column * spacingDeg,
                                             southDeg + row * spacingDeg, child);
                          });
}

}  // namespace

NodeShift shiftAt(double longitude, double latitude, bool child) {
    const double x = longitude - 8.5, y = latitude - 49.0;
    double lat = -4.45 + 0.05 * x + 0.03 * y + 0.01 * std::sin(7.0 * x) * std::cos(5.0 * y);
    double lon = 4.20 - 0.02 * x + 0.04 * y + 0.01 * std::cos(6.0 * x + 3.0 * y);
    if (child) lat += 0.02, lon -= 0.02;
    return {static_cast<float>(lat), static_cast<float>(lon)};
}

Ntv2Grid grid(double parentSpacing) {
    Ntv2Grid g;
    Ntv2SubGrid parent = sampled(west, east, south, north, parentSpacing, false);
    parent.name = "STATE";
    Ntv2SubGrid child = sampled(childWest, childEast, childSouth, childNorth, 45.0, true);
    child.name = "CITY";
    child.parent = "STATE";
    g.subGrids = {parent, child};
    return g;
}

}  // namespace tolvex::testing::state
