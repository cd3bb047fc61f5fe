// SPDX-License-Identifier: MIT
#include "vgrid/vertical_grid.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace tolvex {

namespace {

// No quasigeoid or geoid departs from the ellipsoid by a kilometre; a value
// beyond comes from a damaged file or one of another kind.
constexpr double largestAnomaly = 1000.0;

}  // namespace

bool isEtrs89InterpolationSystem(unsigned epsgCode) {
    // ETRS89 2D and 3D, and ETRS89/DREF91/2016 2D and 3D (the realisation
    // GCG2016 was computed in; PROJ-data's file declares 10283).
    return epsgCode == 4258 || epsgCode == 4937 || epsgCode == 10283 || epsgCode == 10284;
}

ErrorCode VerticalGrid::make(Contents contents, std::shared_ptr<const VerticalGrid> &grid,
                             std::string &problem) {
    const Contents &c = contents;
    if (c.columns < 2 || c.rows < 2 || uint64_t{c.columns} * c.rows > maxNodes) {
        problem = "a grid of " + std::to_string(c.columns) + " x " + std::to_string(c.rows) +
                  " nodes (2 x 2 up to " + std::to_string(maxNodes) + " nodes are read)";
        return ErrorCode::readError;
    }
    if (c.anomalies.size() != std::size_t{c.columns} * c.rows) {
        problem = std::to_string(c.anomalies.size()) + " values for " +
                  std::to_string(std::size_t{c.columns} * c.rows) + " nodes";
        return ErrorCode::readError;
    }
    const bool spacingsFine = c.lonSpacing > 0.0 && c.latSpacing > 0.0 &&
                              std::isfinite(c.lonSpacing) && std::isfinite(c.latSpacing);
    const double east = c.west + c.lonSpacing * (c.columns - 1);
    const double north = c.south + c.latSpacing * (c.rows - 1);
    if (!spacingsFine || !(c.west >= -180.0) || !(east <= 360.0) || !(c.south >= -90.0) ||
        !(north <= 90.0 + 1e-9)) {
        problem = "bounds or spacings out of range (west " + std::to_string(c.west) +
                  ", south " + std::to_string(c.south) + ", spacings " +
                  std::to_string(c.lonSpacing) + " and " + std::to_string(c.latSpacing) +
                  " degrees)";
        return ErrorCode::readError;
    }
    for (std::size_t i = 0; i < c.anomalies.size(); ++i) {
        const float value = c.anomalies[i];
        if (!std::isnan(value) && !(std::fabs(value) < largestAnomaly)) {
            problem = "node " + std::to_string(i) + " holds " + std::to_string(value) +
                      " m, no height anomaly";
            return ErrorCode::readError;
        }
    }
    try {
        grid.reset(new VerticalGrid(std::move(contents)));
    } catch (const std::bad_alloc &) {
        problem = "out of memory";
        return ErrorCode::outOfMemory;
    }
    return ErrorCode::none;
}

ErrorCode VerticalGrid::anomalyAt(double longitude, double latitude, double &zeta) const {
    const double x = (longitude - c_.west) / c_.lonSpacing;
    const double y = (latitude - c_.south) / c_.latSpacing;
    const double lastColumn = c_.columns - 1, lastRow = c_.rows - 1;
    // Also refuses NaN.
    if (!(x >= 0.0 && x <= lastColumn && y >= 0.0 && y <= lastRow)) return ErrorCode::outsideGrid;
    // A point on the east or north edge takes the last cell, at its far side.
    const double column = std::min(std::floor(x), lastColumn - 1.0);
    const double row = std::min(std::floor(y), lastRow - 1.0);
    const double fx = x - column, fy = y - row;
    const std::size_t sw = static_cast<std::size_t>(row) * c_.columns + static_cast<std::size_t>(column);
    const double a = c_.anomalies[sw], b = c_.anomalies[sw + 1];
    const double d = c_.anomalies[sw + c_.columns], e = c_.anomalies[sw + c_.columns + 1];
    // A node without a value fails the whole cell: no value is made up
    // from its neighbours.
    if (std::isnan(a) || std::isnan(b) || std::isnan(d) || std::isnan(e))
        return ErrorCode::outsideGrid;
    zeta = (1.0 - fx) * (1.0 - fy) * a + fx * (1.0 - fy) * b + (1.0 - fx) * fy * d + fx * fy * e;
    return ErrorCode::none;
}

std::size_t anomaliesAt(const VerticalGrid &grid, std::size_t count, const double *longitude,
                        const double *latitude, double *zeta, uint16_t *status) {
    std::size_t failed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (status[i] != 0) continue;
        if (grid.anomalyAt(longitude[i], latitude[i], zeta[i]) != ErrorCode::none) {
            status[i] = static_cast<uint16_t>(ErrorCode::outsideGrid);
            ++failed;
        }
    }
    return failed;
}

}  // namespace tolvex
