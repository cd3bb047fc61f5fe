// SPDX-License-Identifier: MIT
// Sine and cosine of our own, so that every build and every CPU gives the
// same bits: the C libraries' versions differ in the last place between
// glibc's FMA and plain paths, its 32-bit build and MinGW.  Only + - * (and,
// for the rare wide angles, whole-number arithmetic) are used, no fused
// multiply-add, and each of these is exactly rounded in SSE2 scalars and in
// AVX2 and AVX-512 lanes alike.  That needs -ffp-contract=off, which the
// project sets for everything: without it GCC fuses multiplies and adds
// wherever FMA is enabled (-mfma, -march=native) and the bits change
// (core_tests' SineCosine.SameBitsInEveryBuild would fail).
//
// Accuracy: within 1 ulp of the exact value (the result is the correctly
// rounded double or one of its neighbours) for every finite angle; NaN for
// NaN and the infinities; sine(-0) is -0.  tests/geodesy/sine_cosine_*
// measure it against MPFR.
//
// Domain the projections reach, radians: the latitude B = phi / rho of the
// forward stage, the rectifying latitude sigma = (northing - FN) / (alpha
// m0) of the inverse stage and its footpoint latitude, within 0.003 of
// sigma.  Real points keep all of them within +-1.6.  But the inputs have no
// lower bound and stop at 1e8 (degrees or metres), so B takes any value up
// to 1.75e6 and sigma any value up to 15.7; and a forward stage after an
// inverse one gets whatever latitude the series gave, any double.  Hence
// every finite angle is served: below nearAngleLimit (4096) by the
// branch-free kernel, beyond it (and for NaN and the infinities) through one
// branch, which real points never take, by an exact wide reduction feeding
// the same kernel.
//
// The kernel is one template for every lane width: Real is double, or a lane
// type with +, - and * between Reals and with doubles, and fabs(Real) found
// by argument-dependent lookup.  A lane level computes sineCosineOfReduced
// (reduceNearAngle(x)) for all lanes and sends a lane with |x| not below
// nearAngleLimit (or NaN) through the scalar sineCosine.
#pragma once

#include <cmath>

#include "geodesy/angle_reduction.h"

namespace tolvex {

template <class Real>
struct SineCosine {
    Real sine;
    Real cosine;
};

namespace sine_cosine {
// sin r = r - r^3 (s1 + s2 r^2 + ... + s6 r^10) and
// cos r = 1 - r^2/2 + r^4 (c1 + c2 r^2 + ... + c6 r^10) for |r| <= pi/4:
// minimax fits for the relative error (2^-58 and 2^-64), rounded to doubles.
// The sine's are negated: see sineCosineOfReduced.
inline constexpr double s1 = 0x1.5555555555548p-3;
inline constexpr double s2 = -0x1.111111110f7d0p-7;
inline constexpr double s3 = 0x1.a01a019bfdeb3p-13;
inline constexpr double s4 = -0x1.71de3567d008cp-19;
inline constexpr double s5 = 0x1.ae5e5a8eec9e3p-26;
inline constexpr double s6 = -0x1.5d8fd0e63869dp-33;
inline constexpr double c1 = 0x1.555555555554bp-5;
inline constexpr double c2 = -0x1.6c16c16c14f91p-10;
inline constexpr double c3 = 0x1.a01a019c844adp-16;
inline constexpr double c4 = -0x1.27e4f7eac167dp-22;
inline constexpr double c5 = 0x1.1ee9d7b29290bp-29;
inline constexpr double c6 = -0x1.8fa498ce27e4dp-37;

// The kernel's polynomials in z = h^2: sin h = h - h z S(z) and cos h =
// 1 - z/2 + z^2 C(z).
template <class Real>
inline Real sinePolynomial(const Real &z) {
    return s1 + z * (s2 + z * (s3 + z * (s4 + z * (s5 + z * s6))));
}
template <class Real>
inline Real cosinePolynomial(const Real &z) {
    return (z * z) * (c1 + z * (c2 + z * (c3 + z * (c4 + z * (c5 + z * c6)))));
}
}  // namespace sine_cosine

// Sine and cosine of quadrant * pi/2 + high + low.  Branch-free.
template <class Real>
inline SineCosine<Real> sineCosineOfReduced(const ReducedAngle<Real> &angle) {
    using namespace sine_cosine;
    using std::fabs;
    const Real h = angle.high;
    const Real l = angle.low;
    const Real z = h * h;
    const Real halfZ = z * 0.5;

    // sin(h + l) = sin h + l cos h to first order; cos h ~ 1 - z/2 is ample
    // for the small l.  Written as h minus the rest, with the polynomial
    // negated, so that -0 (h and l both -0) comes out as -0: a sum is -0
    // only when both terms are.
    const Real sine = h - ((h * z) * sinePolynomial(z) - l * (1.0 - halfZ));

    // cos(h + l) = cos h - l sin h.  The rounding error of 1 - z/2, which
    // would cost up to half an ulp, is recovered exactly and added back.
    const Real leading = 1.0 - halfZ;
    const Real leadingError = (1.0 - leading) - halfZ;
    const Real cosine = leading + (leadingError + (cosinePolynomial(z) - h * l));

    // The quarter turns, j in -2..2 with j = quadrant mod 4, give
    // cos(j pi/2) = 1 - |j| and sin(j pi/2) = j (2 - |j|); sine and cosine
    // of the angle follow by the sum formulas.  Every product there is by
    // 0 or +-1 and every sum has a zero term, so all of it is exact, and
    // subtracting a +0 keeps a -0 sine of -0.
    const Real j = angle.quadrant -
                   4.0 * ((angle.quadrant * 0.25 + angle_reduction::roundingShift) -
                          angle_reduction::roundingShift);
    const Real turns = fabs(j);
    const Real cosineOfTurns = 1.0 - turns;
    const Real sineOfTurns = j * (2.0 - turns);
    const Real minusSineOfTurns = 0.0 - sineOfTurns;  // +0 where sineOfTurns is +-0
    return {sine * cosineOfTurns - cosine * minusSineOfTurns,
            cosine * cosineOfTurns - sine * sineOfTurns};
}

// Sine and cosine of |h| <= pi/4 as sineCosineOfReduced gives them for
// quadrant 0 and no low part, to the bit: every term dropped is a zero
// added to or subtracted from a result of the right sign.  For the
// longitude from the central meridian, which needs no reduction.
template <class Real>
inline SineCosine<Real> sineCosineOfSmall(const Real &h) {
    using namespace sine_cosine;
    const Real z = h * h;
    const Real halfZ = z * 0.5;
    const Real leading = 1.0 - halfZ;
    const Real leadingError = (1.0 - leading) - halfZ;
    return {h - (h * z) * sinePolynomial(z), leading + (leadingError + cosinePolynomial(z))};
}

// The scalar path for angles the near reduction cannot take (and NaN and the
// infinities).  Never inlined, not even into the flattened per-point path of
// the library: three copies of this cold code there cost the hot path
// registers and instructions.
[[gnu::noinline]] SineCosine<double> sineCosineOfWideAngle(double angle);

// Sine and cosine of `angle`, radians: see the accuracy and domain above.
inline SineCosine<double> sineCosine(double angle) {
    if (!(std::fabs(angle) < nearAngleLimit)) [[unlikely]]
        return sineCosineOfWideAngle(angle);
    return sineCosineOfReduced(reduceNearAngle(angle));
}

inline double sine(double angle) { return sineCosine(angle).sine; }
inline double cosine(double angle) { return sineCosine(angle).cosine; }

}  // namespace tolvex
