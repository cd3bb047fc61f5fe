// SPDX-License-Identifier: MIT
// The arithmetic of both transverse Mercator stages, once, for the per-point
// stages (Real = double) and for the lanes of the batch path (Real a lane
// type with + - * / between Reals and with doubles, and sqrt(Real) found by
// argument-dependent lookup).  Every operation comes in the order the
// stages have always used: results are compared to the last bit.  Strip
// choice, range checks and the sine and cosine of wide angles stay with the
// callers, which branch where lanes select.
#pragma once

#include <cmath>

#include "geodesy/reference_systems.h"
#include "geodesy/sine_cosine.h"

namespace tolvex {

namespace tm_series {
// Nearest doubles to 1/6, 1/120, 1/5040, 1/12 and 1/360, and their negatives.
inline constexpr double oneSixth = 0.16666666666666666;
inline constexpr double one120th = 0.008333333333333333;
inline constexpr double one5040th = 0.0001984126984126984;
inline constexpr double oneTwelfth = 0.08333333333333333;
inline constexpr double one360th = 0.002777777777777778;
inline constexpr double minusOneSixth = -0.16666666666666666;
inline constexpr double minusOne5040th = -0.0001984126984126984;
inline constexpr double minusOneTwelfth = -0.08333333333333333;
}  // namespace tm_series

template <class Real>
struct GridCoordinates {
    Real easting;   // metres within the strip, false easting included
    Real northing;  // metres
};

// Forward series: latitude B and longitude l from the central meridian of
// the strip used, both radians, with the sine and cosine of B.
template <class Real>
inline GridCoordinates<Real> forwardSeries(const ForwardParameters &p, const Real &B,
                                           const Real &l, const SineCosine<Real> &ofB) {
    using namespace tm_series;
    using std::sqrt;
    const ProjectionConstants &k = p.k;
    const Real sB = ofB.sine;
    const Real cB = ofB.cosine;
    const Real c2 = cB * cB;
    const Real G = ((p.beta2 * c2 + p.beta0 + p.beta4 * (c2 * c2) + (c2 * c2 * c2) * p.beta6) *
                        (cB * sB) +
                    k.rectifyingRadius * B) *
                   k.scaleFactor;
    const Real W = sqrt(1.0 - sB * sB * k.firstEccentricitySq);
    const Real N = k.semiMajorAxis * k.scaleFactor / W;
    const Real t = sB / cB;
    const Real t2 = t * t;
    const Real t4 = t2 * t2;
    const Real t6 = t4 * t2;
    const Real eta2 = k.secondEccentricitySq * c2;
    const Real L = cB * l;
    const Real L2 = L * L;

    const Real E3 = (1.0 - t2 + eta2) * oneSixth;
    const Real E5 = (5.0 - 18.0 * t2 + t4 + (14.0 - 58.0 * t2) * eta2) * one120th;
    const Real E7 = (61.0 - 479.0 * t2 + 179.0 * t4 - t6) * one5040th;
    const Real easting = k.falseEasting + N * L * (1.0 + L2 * (E3 + L2 * (E5 + L2 * E7)));

    const Real N4 = ((4.0 * eta2 + 9.0) * eta2 + (5.0 - t2)) * oneTwelfth;
    const Real N6 = ((270.0 - 330.0 * t2) * eta2 + (61.0 - 58.0 * t2 + t4)) * one360th;
    const Real northing = k.falseNorthing + G + (N * t * 0.5) * L2 * (1.0 + L2 * (N4 + L2 * N6));
    return {easting, northing};
}

// Rectifying latitude of a northing, radians.
template <class Real>
inline Real rectifyingLatitude(const InverseParameters &p, const Real &northing) {
    return (northing - p.k.falseNorthing) / (p.k.rectifyingRadius * p.k.scaleFactor);
}

// Footpoint latitude, radians, from the rectifying latitude and its sine and
// cosine (series, no iteration).
template <class Real>
inline Real footpointLatitude(const InverseParameters &p, const Real &sigma,
                              const SineCosine<Real> &ofSigma) {
    const Real cs = ofSigma.cosine;
    const Real cs2 = cs * cs;
    const Real cs4 = cs2 * cs2;
    const Real ss = ofSigma.sine;
    return ss * cs * (p.delta2 * cs2 + p.delta0 + p.delta4 * cs4 + cs4 * cs2 * p.delta6) + sigma;
}

template <class Real>
struct GeographicCoordinates {
    Real longitude;  // degrees, not yet brought below 180
    Real latitude;   // degrees
};

// Inverse series at the footpoint latitude Bf (radians, with its sine and
// cosine): `xOffset` metres east of the central meridian, which lies at
// `centralMeridian` degrees.
template <class Real>
inline GeographicCoordinates<Real> inverseSeries(const InverseParameters &p, const Real &Bf,
                                                 const SineCosine<Real> &ofBf,
                                                 const Real &xOffset,
                                                 const Real &centralMeridian) {
    using namespace tm_series;
    using std::sqrt;
    const ProjectionConstants &k = p.k;
    const Real sf = ofBf.sine;
    const Real cf = ofBf.cosine;
    const Real t = sf / cf;
    const Real t2 = t * t;
    const Real t4 = t2 * t2;
    const Real t6 = t4 * t2;
    const Real eta2 = cf * cf * k.secondEccentricitySq;
    const Real eta4 = eta2 * eta2;
    const Real W = sqrt(1.0 - sf * sf * k.firstEccentricitySq);
    const Real N = k.semiMajorAxis * k.scaleFactor / W;
    const Real v = xOffset / N;
    const Real v2 = v * v;

    const Real L3 = (2.0 * t2 + 1.0 + eta2) * minusOneSixth;
    const Real L5 = (28.0 * t2 + 5.0 + 24.0 * t4 + (8.0 * t2 + 6.0) * eta2) * one120th;
    const Real L7 = (662.0 * t2 + 61.0 + 1320.0 * t4 + 720.0 * t6) * minusOne5040th;
    const Real lambda =
        ((1.0 + v2 * (L3 + v2 * (L5 + v2 * L7))) * v / cf) * degreesPerRadian + centralMeridian;

    const Real P4 = ((1.0 - 9.0 * t2) * eta2 + (3.0 * t2 + 5.0) - 4.0 * eta4) * minusOneTwelfth;
    const Real P6 =
        ((46.0 - 252.0 * t2 - 90.0 * t4) * eta2 + (90.0 * t2 + 61.0 + 45.0 * t4)) * one360th;
    const Real phi =
        (Bf + (1.0 + v2 * (P4 + v2 * P6)) * ((eta2 + 1.0) * t * -0.5 * v2)) * degreesPerRadian;
    return {lambda, phi};
}

}  // namespace tolvex
