// SPDX-License-Identifier: MIT
// An angle as a whole number of quarter turns plus a remainder of at most an
// eighth of a turn: angle = quadrant * pi/2 + (high + low), |high + low| <=
// pi/4.  The remainder keeps at least 62 correct bits even where the angle
// lies next to a multiple of pi/2 (a double comes as close as 2^-61 to one),
// so that the sine and cosine kernel (geodesy/sine_cosine.h) can stay within
// one unit in the last place.
//
// Two reductions: the near one, a short branch-free sequence of + - * that
// any lane type can run, for |angle| < nearAngleLimit; and the wide one, for
// every other finite double, scalar and out of line.  Neither uses a fused
// multiply-add or a library call, so both give the same bits on every CPU
// and in every build (the project compiles with -ffp-contract=off).
#pragma once

namespace tolvex {

template <class Real>
struct ReducedAngle {
    Real quadrant;  // whole number of quarter turns (only its value mod 4 matters)
    Real high;      // remainder, radians, |high| <= pi/4 (1 + 2^-30)
    Real low;       // correction to high, below 2^-9 |high|
};

// The near reduction holds below this magnitude, radians: far above every
// angle of a real point (below 1.6), while its quadrants still fit 12 bits.
inline constexpr double nearAngleLimit = 4096.0;

namespace angle_reduction {
// 2/pi to the nearest double.
inline constexpr double twoOverPi = 0x1.45f306dc9c883p-1;
// pi/2 in three parts: the first two have at most 41 significant bits, so
// that their products with a quadrant below 2^12 are exact; the third is
// rounded.  Together they hold pi/2 to 2^-135.  All three are positive
// (the first two cut off, not rounded), so that -0 reduces to -0.
inline constexpr double halfPiFirst = 0x1.921fb54442p+0;
inline constexpr double halfPiSecond = 0x1.a308d31319p-41;
inline constexpr double halfPiThird = 0x1.145c06e0e6895p-82;
// Adding and subtracting 1.5 * 2^52 rounds a double below 2^51 in magnitude
// to the nearest whole number (ties to even) in any lane, without a rounding
// instruction.
inline constexpr double roundingShift = 0x1.8p52;
}  // namespace angle_reduction

// Requires |angle| < nearAngleLimit (NaN, infinities and larger angles give
// finite nonsense: callers send those to reduceWideAngle).  Real is double or
// a lane type with +, - and * between Reals and with doubles.
template <class Real>
inline ReducedAngle<Real> reduceNearAngle(Real angle) {
    using namespace angle_reduction;
    const Real quadrant = (angle * twoOverPi + roundingShift) - roundingShift;
    // Exact: the product has at most 12 + 41 bits, and the difference of two
    // doubles within a factor of two of each other is a double.
    const Real first = angle - quadrant * halfPiFirst;
    const Real second = quadrant * halfPiSecond;  // exact, as above
    // first - second rounds; its error is recovered exactly (the sum of two
    // doubles and its rounding error, order-free because either may be the
    // larger near a multiple of pi/2).
    const Real high = first - second;
    const Real firstPart = high + second;
    const Real secondPart = firstPart - high;
    const Real error = (first - firstPart) - (second - secondPart);
    return {quadrant, high, error - quadrant * halfPiThird};
}

// Any finite angle of magnitude 1 or more, the remainder to about 2^-100
// relative (2^-85 next to the nearest multiples of pi/2), quadrant in 0..3.
// Not for NaN or the infinities.
ReducedAngle<double> reduceWideAngle(double angle);

}  // namespace tolvex
