// The two rounding helpers of the projections.  Both stay in doubles: an
// absurd but finite coordinate must never be converted to an integer type
// it does not fit.
#pragma once

#include <cmath>

namespace tolvex {

// Integer part toward zero.
inline double truncation(double x) { return x >= 0.0 ? std::floor(x) : std::ceil(x); }

// Remainder of x by w taking the sign of w: in [0, w) for w > 0.  A divisor
// below 1e-13 in magnitude returns x unchanged.
inline double positiveRemainder(double x, double w) {
    if (std::fabs(w) < 1e-13) return x;
    const double r = std::fmod(x, w);
    return r * w < 0.0 ? r + w : r;
}

}  // namespace tolvex
