// SPDX-License-Identifier: MIT
#include "sample_points.h"

#include <cmath>
#include <cstddef>

namespace tolvex::bench {

namespace {

// Enough points that the branch predictor cannot learn them, few enough
// that they stay in the first-level cache.
constexpr std::size_t pointCount = 4096;

// A two-dimensional additive recurrence with the plastic number: evenly
// spread points with no lattice structure, and the same on every machine.
constexpr double stepX = 0.7548776662466927;
constexpr double stepY = 0.5698402909980532;

std::vector<CoordPair> spread(double xMin, double xMax, double yMin, double yMax) {
    std::vector<CoordPair> points;
    points.reserve(pointCount);
    for (std::size_t i = 1; i <= pointCount; ++i) {
        double unused;
        const double u = std::modf(0.5 + stepX * static_cast<double>(i), &unused);
        const double v = std::modf(0.5 + stepY * static_cast<double>(i), &unused);
        points.push_back({xMin + u * (xMax - xMin), yMin + v * (yMax - yMin)});
    }
    return points;
}

}  // namespace

std::vector<CoordPair> gaussKruegerStrip3Points() {
    // 100 km either side of the central meridian (9 degrees) is at most 1.4
    // degrees of longitude at these latitudes.
    return spread(3400000.0, 3600000.0, 5255000.0, 6050000.0);
}

std::vector<CoordPair> wgs84Points() { return spread(6.0, 15.0, 47.5, 55.0); }

}  // namespace tolvex::bench
