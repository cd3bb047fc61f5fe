// SPDX-License-Identifier: MIT
// The elementary functions a fit needs beyond the engine's exponential and
// arctangent (geodesy/elementary_functions.h): the angle of a vector and
// the natural logarithm, built on those and on + - * / only, so that a
// fit's rotation and its residual distribution give the same bits in every
// build, as the projections do.
#pragma once

namespace tolvex::fitting {

// The angle of the vector (x, y) from the first axis towards the second,
// radians in (-pi, pi]; 0 for the zero vector.  As atan2(y, x) within an
// ulp or two.
double angleOf(double y, double x);

// ln(x) for finite x > 0 (subnormal included), within two ulps; NaN for
// x <= 0 or NaN, +inf for +inf.
double logarithm(double x);

// pi and the conversions of radians to the units a record shows: gon
// (400 to the turn) and degrees.
inline constexpr double pi = 0x1.921fb54442d18p+1;
inline constexpr double gonPerRadian = 200.0 / pi;
inline constexpr double degreesPerRadian = 180.0 / pi;

}  // namespace tolvex::fitting
