// SPDX-License-Identifier: MIT
// The rounding helpers of the projections.  All stay in doubles: an absurd
// but finite coordinate must never be converted to an integer type it does
// not fit.  They run at every point, so the common ranges are done inline
// instead of through the general library calls, to the same bits.
#pragma once

#include <cmath>
#include <cstdint>

namespace tolvex {

// From 2^52 on every double is whole.
inline constexpr double firstWholeOnly = 0x1p52;

// Integer part toward zero, with the sign of x (-0.0 for x in (-1, 0)).
inline double truncation(double x) {
    // NaN and the infinities fail the comparison and come back unchanged.
    if (!(std::fabs(x) < firstWholeOnly)) return x;
    return std::copysign(static_cast<double>(static_cast<int64_t>(x)), x);
}

// truncation(x), except that a zero result is always +0.0.  For the callers
// that multiply the result or add it to something non-zero, where the sign
// of a zero is lost anyway; it saves the sign's copy on every point.
inline double wholeTowardZero(double x) {
    if (!(std::fabs(x) < firstWholeOnly)) return x;
    return static_cast<double>(static_cast<int64_t>(x));
}

// Remainder of x by w taking the sign of w: in [0, w) for w > 0.  A divisor
// below 1e-13 in magnitude returns x unchanged.
inline double positiveRemainder(double x, double w) {
    if (std::fabs(w) < 1e-13) return x;
    const double r = std::fmod(x, w);
    return r * w < 0.0 ? r + w : r;
}

// positiveRemainder(x, w) to the bit, for w a positive whole number below
// 2^20 (a strip width in degrees).  Up to |x| = 2^50 the remainder comes
// from the truncated quotient: q * w is then an exact whole number, and
// x - q * w is exact as well, since both are multiples of x's last place
// and the difference is smaller than x.  The quotient's rounding can leave
// it one off, which one step of w corrects, exactly again.
inline double stripRemainder(double x, double w) {
    if (!(std::fabs(x) < 0x1p50)) return positiveRemainder(x, w);
    double r = x - wholeTowardZero(x / w) * w;
    if (x > 0.0) {
        if (r < 0.0)
            r += w;
        else if (r >= w)
            r -= w;
        return r;
    }
    // A zero keeps its sign.  fmod's remainder of a negative x lies in
    // (-w, 0], a zero being -0.0; positiveRemainder then adds w, rounding,
    // to anything below zero.
    if (x == 0.0) return x;
    if (r > 0.0)
        r -= w;
    else if (r <= -w)
        r += w;
    return r < 0.0 ? r + w : -0.0;
}

// fmod(x, unit) to the bit, for x >= 0, unit a positive whole number below
// 2^20, and `units` the truncation of x / unit (or x * (1 / unit)), which
// may be one off.  Below 2^40 the exact x - units * unit is brought into
// [0, unit); beyond, the general call answers.  For -0.0 it gives +0.0.
inline double unitRemainder(double x, double unit, double units) {
    if (!(x < 0x1p40)) return std::fmod(x, unit);
    double r = x - units * unit;
    if (r < 0.0)
        r += unit;
    else if (r >= unit)
        r -= unit;
    return r;
}

}  // namespace tolvex
