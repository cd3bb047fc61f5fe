// SPDX-License-Identifier: MIT
// The exponential, the arctangent and, on the small arguments the exact
// transverse Mercator gives it, the hyperbolic arctangent: our own, for the reason our sine and cosine are (sine_cosine.h).  The C
// libraries' versions differ in the last place between CPUs and builds;
// these use + - * / only (and, to scale by 2^k, the exponent field built as
// an integer), no fused multiply-add (the project compiles with
// -ffp-contract=off), so they give the same bits on every CPU, in every
// build and in every lane.
//
// Accuracy, measured against MPFR by elementary_functions_accuracy_test:
// within 1 ulp of the exact value (the correctly rounded double or one of
// its neighbours) on each function's domain below.
//
// Each kernel is one template for every lane width: L is OneLane
// (one_lane.h) for the per-point code or a lane type of the batch path
// (simd/lanes_*.h), with Real, Mask, the ordered comparisons, select,
// powerOfTwo, and fabs found by argument-dependent lookup.  The kernels are
// branch-free; the exponential's scalar entry sends the rare arguments its
// kernel cannot take through one branch.
#pragma once

#include <cmath>

#include "geodesy/angle_reduction.h"
#include "geodesy/one_lane.h"

namespace tolvex {

namespace elementary {
// exp(r) = 1 + r + r^2 (e0 + e1 r + ... + e11 r^11) for |r| <= ln 2 / 2: a
// Chebyshev fit (relative error of the bracket 8e-18), rounded to doubles.
inline constexpr double e0 = 0x1p-1;
inline constexpr double e1 = 0x1.5555555555555p-3;
inline constexpr double e2 = 0x1.5555555555557p-5;
inline constexpr double e3 = 0x1.1111111111111p-7;
inline constexpr double e4 = 0x1.6c16c16c15a69p-10;
inline constexpr double e5 = 0x1.a01a01a0196adp-13;
inline constexpr double e6 = 0x1.a01a01a9e935ep-16;
inline constexpr double e7 = 0x1.71de3a5aa78a7p-19;
inline constexpr double e8 = 0x1.27e4d41a5ca9p-22;
inline constexpr double e9 = 0x1.ae642c83e9462p-26;
inline constexpr double e10 = 0x1.1f7f25b04b0d4p-29;
inline constexpr double e11 = 0x1.61bfa83dd7873p-33;
inline constexpr double log2OfE = 0x1.71547652b82fep+0;
// ln 2 in two parts; the first has 42 significant bits, so that its product
// with any exponent below 2^11 is exact.
inline constexpr double ln2First = 0x1.62e42fefa38p-1;
inline constexpr double ln2Second = 0x1.ef35793c7673p-45;
// The kernel's range: results stay normal and 2^k representable.
inline constexpr double nearExponentLimit = 708.0;
// Below ln 2 / 2 (0.3466) by a margin: x log2(e) stays below 1/2, so k = 0.
inline constexpr double smallExponentLimit = 0.34;

// atan(v) = v + v^3 (a0 + a1 v^2 + ... + a11 v^22) for |v| <= 7/16: a
// Chebyshev fit in v^2 (relative error of the bracket 7e-17), rounded.
inline constexpr double a0 = -0x1.5555555555555p-2;
inline constexpr double a1 = 0x1.99999999998c5p-3;
inline constexpr double a2 = -0x1.24924924854d3p-3;
inline constexpr double a3 = 0x1.c71c71bd297ddp-4;
inline constexpr double a4 = -0x1.745d154c29613p-4;
inline constexpr double a5 = 0x1.3b1375c51724bp-4;
inline constexpr double a6 = -0x1.110c9c528646fp-4;
inline constexpr double a7 = 0x1.e17074088e2d1p-5;
inline constexpr double a8 = -0x1.ab5964d962e7bp-5;
inline constexpr double a9 = 0x1.70003d828e51ep-5;
inline constexpr double a10 = -0x1.0f5fd11677ccbp-5;
inline constexpr double a11 = 0x1.e40ade8e6b30dp-7;
// atan(1/2), atan(1) = pi/4, atan(3/2) and pi/2, each as the nearest
// double and the nearest double to the rest.
inline constexpr double atanHalfFirst = 0x1.dac670561bb4fp-2;
inline constexpr double atanHalfSecond = 0x1.a2b7f222f65e2p-56;
inline constexpr double quarterPiFirst = 0x1.921fb54442d18p-1;
inline constexpr double quarterPiSecond = 0x1.1a62633145c07p-55;
inline constexpr double atanThreeHalvesFirst = 0x1.f730bd281f69bp-1;
inline constexpr double atanThreeHalvesSecond = 0x1.007887af0cbbdp-56;
inline constexpr double halfPiFirst = 0x1.921fb54442d18p+0;
inline constexpr double halfPiSecond = 0x1.1a62633145c07p-54;

// Domain of the hyperbolic arctangent's kernel.
inline constexpr double hyperbolicArctangentLimit = 0.2;
}  // namespace elementary

// P(r) of the exponential, and below the arctangent's, by Estrin's scheme:
// pairs, then pairs of pairs, so that the chain of dependent operations is
// a third as long as Horner's (the lanes wait on it), at no cost in
// accuracy, the polynomial entering the result with a factor below 0.06.
template <class Real>
inline Real exponentPolynomial(const Real &r) {
    using namespace elementary;
    const Real r2 = r * r;
    const Real r4 = r2 * r2;
    return ((e0 + r * e1) + r2 * (e2 + r * e3)) + r4 * ((e4 + r * e5) + r2 * (e6 + r * e7)) +
           (r4 * r4) * ((e8 + r * e9) + r2 * (e10 + r * e11));
}

template <class Real>
struct ExponentParts {
    Real value;  // in [0.7, 1.42]
    Real k;      // whole number: exp(x) = value * 2^k
};

// exp(x) as value * 2^k, for |x| <= 746.  x = k ln 2 + r, |r| <= ln 2 / 2,
// and exp(r) = 1 + r + r^2 P(r) with 1 + r kept exact, so that the one
// rounding of the sum dominates the error.
template <class L>
inline ExponentParts<typename L::Real> exponentPartsOf(const typename L::Real &x) {
    using namespace elementary;
    using Real = typename L::Real;
    const Real k = (x * log2OfE + angle_reduction::roundingShift) - angle_reduction::roundingShift;
    const Real first = x - k * ln2First;  // exact, as the reduction of sine_cosine.h
    const Real kSecond = k * ln2Second;
    const Real r = first - kSecond;
    const Real rRest = (first - r) - kSecond;  // what r lost; first - r is exact
    const Real polynomial = exponentPolynomial(r);
    const Real sum = 1.0 + r;
    const Real sumError = (1.0 - sum) + r;  // exact: |r| < 1
    return {sum + (sumError + (rRest + (r * r) * polynomial)), k};
}

// exp(x) for |x| <= smallExponentLimit to the bits of exponentialOfNear:
// with k = 0 the reduction leaves r = x and adds zeros, and 2^k is 1.  For
// the inverse's |eta|, below 0.34 up to 2,100 km from the meridian.
template <class L>
inline typename L::Real exponentialOfSmall(const typename L::Real &r) {
    using namespace elementary;
    using Real = typename L::Real;
    const Real polynomial = exponentPolynomial(r);
    const Real sum = 1.0 + r;
    const Real sumError = (1.0 - sum) + r;
    return sum + (sumError + (r * r) * polynomial);
}

// exp(x) for |x| <= nearExponentLimit, where 2^k is a normal double (larger
// arguments give nonsense: exponential() sends those elsewhere).
template <class L>
inline typename L::Real exponentialOfNear(const typename L::Real &x) {
    const ExponentParts<typename L::Real> parts = exponentPartsOf<L>(x);
    return parts.value * L::powerOfTwo(parts.k);
}

namespace elementary {
// atan(v) for |v| <= 7/16 from the parts of the reduction below: first +
// ((v^3 P(v^2) + second) + v), the sign and zeros as arctangentOf gives them.
template <class L>
inline typename L::Real arctangentFinished(const typename L::Real &x, const typename L::Real &a,
                                           const typename L::Real &v,
                                           const typename L::Real &first,
                                           const typename L::Real &second) {
    using Real = typename L::Real;
    const Real w = v * v;
    const Real w2 = w * w;
    const Real w4 = w2 * w2;
    // Estrin's scheme, as the exponential's; the polynomial enters with a
    // factor below 0.07.
    const Real polynomial =
        ((a0 + w * a1) + w2 * (a2 + w * a3)) + w4 * ((a4 + w * a5) + w2 * (a6 + w * a7)) +
        (w4 * w4) * ((a8 + w * a9) + w2 * (a10 + w * a11));
    const Real magnitude = first + ((v * w * polynomial + second) + v);
    // Odd, to the bit; a zero keeps its sign.
    const Real odd = L::select(x < 0.0, 0.0 - magnitude, magnitude);
    return L::select(a == 0.0, x, odd);
}
}  // namespace elementary

// atan(x) for every x, NaN for NaN.  The argument is brought within 7/16 of
// zero by atan(x) = atan(c) + atan((x - c) / (1 + x c)) with c = 1/2, 1,
// 3/2 or infinity, chosen so that atan(c) dominates the sum, and whose
// differences x - c (as 2x - 1 and x - 1) are exact where they are used.
template <class L>
inline typename L::Real arctangentOf(const typename L::Real &x) {
    using namespace elementary;
    using Real = typename L::Real;
    using std::fabs;
    const Real a = fabs(x);
    const auto belowHalf = a < 0.4375;
    const auto belowOne = a < 0.6875;
    const auto belowThreeHalves = a < 1.1875;
    const auto belowInfinity = a < 2.4375;
    // From the top down, so that NaN ends in the last interval.
    Real numerator = L::select(belowInfinity, a - 1.5, Real(-1.0));
    Real denominator = L::select(belowInfinity, 1.0 + 1.5 * a, a);
    Real first = L::select(belowInfinity, Real(atanThreeHalvesFirst), Real(halfPiFirst));
    Real second = L::select(belowInfinity, Real(atanThreeHalvesSecond), Real(halfPiSecond));
    numerator = L::select(belowThreeHalves, a - 1.0, numerator);
    denominator = L::select(belowThreeHalves, a + 1.0, denominator);
    first = L::select(belowThreeHalves, Real(quarterPiFirst), first);
    second = L::select(belowThreeHalves, Real(quarterPiSecond), second);
    numerator = L::select(belowOne, 2.0 * a - 1.0, numerator);
    denominator = L::select(belowOne, 2.0 + a, denominator);
    first = L::select(belowOne, Real(atanHalfFirst), first);
    second = L::select(belowOne, Real(atanHalfSecond), second);
    numerator = L::select(belowHalf, a, numerator);
    denominator = L::select(belowHalf, Real(1.0), denominator);
    first = L::select(belowHalf, Real(0.0), first);
    second = L::select(belowHalf, Real(0.0), second);
    return arctangentFinished<L>(x, a, numerator / denominator, first, second);
}

// atan(x) for 0.6875 <= |x| < 2.4375 to the bits of arctangentOf, from its
// two middle reductions only: the tangents of the latitudes from 34.5 to
// 67.7 degrees (and of their conformal kin), where the lanes would
// otherwise pay selects for all four.
template <class L>
inline typename L::Real arctangentOfModerate(const typename L::Real &x) {
    using namespace elementary;
    using Real = typename L::Real;
    using std::fabs;
    const Real a = fabs(x);
    const auto belowThreeHalves = a < 1.1875;
    const Real numerator = L::select(belowThreeHalves, a - 1.0, a - 1.5);
    const Real denominator = L::select(belowThreeHalves, a + 1.0, 1.0 + 1.5 * a);
    const Real first =
        L::select(belowThreeHalves, Real(quarterPiFirst), Real(atanThreeHalvesFirst));
    const Real second =
        L::select(belowThreeHalves, Real(quarterPiSecond), Real(atanThreeHalvesSecond));
    return arctangentFinished<L>(x, a, numerator / denominator, first, second);
}

// atan(x) for |x| < 7/16 without the reduction, to the bits of
// arctangentOf (whose first interval divides by 1 and adds zeros).
template <class L>
inline typename L::Real arctangentOfSmall(const typename L::Real &x) {
    using std::fabs;
    const typename L::Real a = fabs(x);
    return elementary::arctangentFinished<L>(x, a, a, 0.0, 0.0);
}

// atanh(x) for |x| <= hyperbolicArctangentLimit (0.2): the Taylor series to
// x^21, odd to the bit.
template <class L>
inline typename L::Real hyperbolicArctangentOf(const typename L::Real &x) {
    using Real = typename L::Real;
    const Real w = x * x;
    const Real w2 = w * w;
    const Real w4 = w2 * w2;
    // Estrin's scheme, as the exponential's.
    const Real series =
        w * (((1.0 / 3.0 + w * (1.0 / 5.0)) + w2 * (1.0 / 7.0 + w * (1.0 / 9.0))) +
             w4 * ((1.0 / 11.0 + w * (1.0 / 13.0)) + w2 * (1.0 / 15.0 + w * (1.0 / 17.0))) +
             (w4 * w4) * (1.0 / 19.0 + w * (1.0 / 21.0)));
    return x + x * series;
}

// The scalar path of the exponential beyond its kernel's range (and NaN):
// never inlined, as real points never take it.
[[gnu::noinline]] double exponentialOfWide(double x);

// exp(x) for every x: within 1 ulp where the result is a normal double;
// +inf beyond 709.78, +0 below -745.13, NaN for NaN.
inline double exponential(double x) {
    if (!(std::fabs(x) <= elementary::nearExponentLimit)) [[unlikely]]
        return exponentialOfWide(x);
    return exponentialOfNear<OneLane>(x);
}

inline double arctangent(double x) { return arctangentOf<OneLane>(x); }

// For |x| <= 0.2 only.
inline double hyperbolicArctangent(double x) { return hyperbolicArctangentOf<OneLane>(x); }


}  // namespace tolvex
