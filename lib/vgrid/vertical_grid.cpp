// SPDX-License-Identifier: MIT
#include "vgrid/vertical_grid.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "simd/dispatch.h"
#include "vgrid/anomaly_pass.h"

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
    const bool onFile = c.nodeSource != nullptr;
    const uint64_t largest = onFile ? maxNodesOnFile : uint64_t{maxNodes};
    if (c.columns < 2 || c.rows < 2 || uint64_t{c.columns} * c.rows > largest) {
        problem = "a grid of " + std::to_string(c.columns) + " x " + std::to_string(c.rows) +
                  " nodes (2 x 2 up to " + std::to_string(largest) + " nodes are read)";
        return ErrorCode::readError;
    }
    if (onFile ? !c.anomalies.empty() : c.anomalies.size() != std::size_t{c.columns} * c.rows) {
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

VerticalGrid::VerticalGrid(Contents contents)
    : c_(std::move(contents)),
      perLonDegree_(1.0 / c_.lonSpacing),
      perLatDegree_(1.0 / c_.latSpacing),
      lastColumn_(c_.columns - 1.0),
      lastRow_(c_.rows - 1.0),
      hasGaps_(c_.nodeSource != nullptr || std::any_of(c_.anomalies.begin(), c_.anomalies.end(),
                           [](float value) { return std::isnan(value); })) {}

ErrorCode VerticalGrid::anomalyAt(double longitude, double latitude, double &zeta) const {
    const double x = (longitude - c_.west) * perLonDegree_;
    const double y = (latitude - c_.south) * perLatDegree_;
    // Also refuses NaN.
    if (!(x >= 0.0 && x <= lastColumn_ && y >= 0.0 && y <= lastRow_)) return ErrorCode::outsideGrid;
    // Truncation is the floor here, x and y being at least 0.  A point on
    // the east or north edge takes the last cell, at its far side.
    const uint64_t column = std::min(static_cast<uint64_t>(x), uint64_t{c_.columns} - 2);
    const uint64_t row = std::min(static_cast<uint64_t>(y), uint64_t{c_.rows} - 2);
    const double fx = x - static_cast<double>(column), fy = y - static_cast<double>(row);
    float nodes[4];
    if (c_.nodeSource) {
        const uint64_t sw = row * c_.columns + column;
        const ErrorCode error = c_.nodeSource->cell(sw, sw + c_.columns, nodes);
        if (error != ErrorCode::none) return error;
    } else {
        const float *south = c_.anomalies.data() + row * c_.columns + column;
        const float *north = south + c_.columns;
        nodes[0] = south[0], nodes[1] = south[1], nodes[2] = north[0], nodes[3] = north[1];
    }
    const double a = nodes[0], b = nodes[1], d = nodes[2], e = nodes[3];
    // A node without a value fails the whole cell: no value is made up
    // from its neighbours.
    if (hasGaps_ && (std::isnan(a) || std::isnan(b) || std::isnan(d) || std::isnan(e)))
        return ErrorCode::outsideGrid;
    zeta = (1.0 - fx) * (1.0 - fy) * a + fx * (1.0 - fy) * b + (1.0 - fx) * fy * d + fx * fy * e;
    return ErrorCode::none;
}

#if defined(TOLVEX_LANES_AVX)
namespace vgrid {
std::size_t anomalyPassAvx2(const PassGrid &g, std::size_t count, const double *longitude,
                            const double *latitude, double *zeta);
std::size_t anomalyPassAvx512(const PassGrid &g, std::size_t count, const double *longitude,
                              const double *latitude, double *zeta);
}  // namespace vgrid
#endif

std::size_t VerticalGrid::anomalies(std::size_t count, const double *longitude,
                                    const double *latitude, double *zeta,
                                    uint16_t *errors) const {
    if (c_.nodeSource) {
        // Blocks are read and checked as the points need them, which only
        // the per-point path does; a grid this large is rarely read in
        // lanes' order anyway.
        std::size_t failed = 0;
        for (std::size_t i = 0; i < count; ++i) {
            double value = 0.0;
            const ErrorCode error = anomalyAt(longitude[i], latitude[i], value);
            zeta[i] = error == ErrorCode::none ? value : __builtin_nan("");
            if (errors) errors[i] = static_cast<uint16_t>(error);
            failed += error != ErrorCode::none;
        }
        return failed;
    }
    const vgrid::PassGrid g{c_.anomalies.data(), c_.west, c_.south, perLonDegree_, perLatDegree_,
                            lastColumn_, lastRow_, static_cast<int32_t>(c_.columns),
                            static_cast<int32_t>(c_.columns) - 2, static_cast<int32_t>(c_.rows) - 2};
#if defined(TOLVEX_LANES_AVX)
    // The lanes' level says what the CPU runs.
    const SimdLevel level = simdLevel();
    std::size_t failed;
    if (level == SimdLevel::avx512)
        failed = vgrid::anomalyPassAvx512(g, count, longitude, latitude, zeta);
    else if (level == SimdLevel::avx2)
        failed = vgrid::anomalyPassAvx2(g, count, longitude, latitude, zeta);
    else
        failed = vgrid::anomalyPass(g, count, longitude, latitude, zeta);
#else
    const std::size_t failed = vgrid::anomalyPass(g, count, longitude, latitude, zeta);
#endif
    if (errors) {
        // Nodes in memory fail a point only outside the grid or its values.
        for (std::size_t i = 0; i < count; ++i)
            errors[i] = std::isnan(zeta[i]) ? static_cast<uint16_t>(ErrorCode::outsideGrid) : 0;
    }
    return failed;
}

}  // namespace tolvex
