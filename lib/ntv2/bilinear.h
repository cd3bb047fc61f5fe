// SPDX-License-Identifier: MIT
// Bilinear interpolation of node shifts inside one grid cell, once, for the
// per-point datum shift (Real = double) and for the lanes of the batch path
// (Real a lane type with + - * between Reals and with doubles).  Weights
// and sums come in the order the datum shift has always used: results are
// compared to the last bit.
#pragma once

namespace tolvex {

// The four nodes of a cell: A south-east, A1 south-west, B north-east,
// C north-west (nodes run east to west within a row, rows south to north).
template <class Real>
struct CellNodes {
    Real a, a1, b, c;
};

// The nodes' weights at fractions fx (westward) and fy (northward) of the cell.
template <class Real>
inline CellNodes<Real> cellWeights(const Real &fx, const Real &fy) {
    return {(1.0 - fx) * (1.0 - fy), fx * (1.0 - fy), (1.0 - fx) * fy, fx * fy};
}

// The shift interpolated from the nodes' shifts (widened from the file's
// floats), summed in exactly this order.
template <class Real>
inline Real interpolateShift(const CellNodes<Real> &weights, const CellNodes<Real> &shifts) {
    return ((weights.a1 * shifts.a1 + weights.a * shifts.a) + weights.b * shifts.b) +
           weights.c * shifts.c;
}

// The next estimate of the shift's iteration from lambdaW0, phiS0
// (arc-seconds, longitude positive west): forward, the shifts carry the
// estimate on; inverse, they are taken from the starting point.
template <class Real>
inline void nextEstimate(bool forward, const Real &lambdaW0, const Real &phiS0,
                         const Real &deltaLambda, const Real &deltaPhi, Real &lambdaW,
                         Real &phiS) {
    if (forward) {
        lambdaW = lambdaW + deltaLambda;
        phiS = phiS + deltaPhi;
    } else {
        lambdaW = lambdaW0 - deltaLambda;
        phiS = phiS0 - deltaPhi;
    }
}

}  // namespace tolvex
