// SPDX-License-Identifier: MIT
// The quasigeoid's pass over a batch: zeta at each point, without a branch
// per point.  The pass of every CPU (vertical_grid.cpp) and the tail of the
// AVX2 and AVX-512 passes (anomaly_pass_avx2.cpp, anomaly_pass_avx512.cpp),
// which do its steps in its order in their lanes.  Only + - * on doubles:
// the same bits in every lane and build.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvex::vgrid {

struct PassGrid {
    const float *anomalies;
    double west, south, perLonDegree, perLatDegree, lastColumn, lastRow;
    int32_t columns, lastCellColumn, lastCellRow;
};

// zeta[i] for each point; NaN where the point lies outside the nodes or
// its cell has a node without a value (0 * NaN is NaN, so a node without a
// value spoils its cell whatever its weight).  Returns how many are NaN.
inline std::size_t anomalyPass(const PassGrid &g, std::size_t count, const double *longitude,
                        const double *latitude, double *zeta) {
    const double nan = __builtin_nan("");
    std::size_t withoutValue = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = (longitude[i] - g.west) * g.perLonDegree;
        const double y = (latitude[i] - g.south) * g.perLatDegree;
        // Also false for NaN; & rather than &&, which would branch.
        const bool inside = (x >= 0.0) & (x <= g.lastColumn) & (y >= 0.0) & (y <= g.lastRow);
        const double xc = inside ? x : 0.0, yc = inside ? y : 0.0;
        // Truncation is the floor for x, y from 0; a point on the east or
        // north edge takes the last cell, at its far side.
        int32_t column = static_cast<int32_t>(xc), row = static_cast<int32_t>(yc);
        column = column < g.lastCellColumn ? column : g.lastCellColumn;
        row = row < g.lastCellRow ? row : g.lastCellRow;
        const double fx = xc - column, fy = yc - row;
        const int32_t sw = row * g.columns + column;
        const double a = g.anomalies[sw], b = g.anomalies[sw + 1];
        const double d = g.anomalies[sw + g.columns], e = g.anomalies[sw + g.columns + 1];
        const double value =
            (1.0 - fx) * (1.0 - fy) * a + fx * (1.0 - fy) * b + (1.0 - fx) * fy * d + fx * fy * e;
        zeta[i] = inside ? value : nan;
        withoutValue += !(inside & (value == value));
    }
    return withoutValue;
}

}  // namespace tolvex::vgrid
