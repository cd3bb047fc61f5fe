// SPDX-License-Identifier: MIT
// The exact-grade transverse Mercator: Krueger's series in the third
// flattening n, to n^6, between the transverse Mercator of the conformal
// sphere (Gauss-Schreiber) and that of the ellipsoid, zeta = xi + i eta
// its northing and easting over k0 A:
//
//   zeta = zeta' + sum alpha_j sin 2j zeta',  zeta' = zeta - sum beta_j sin 2j zeta
//
// with the conformal latitude through tau' = tau sqrt(1 + sigma^2) -
// sigma sqrt(1 + tau^2), sigma = sinh(e atanh(e tau / sqrt(1 + tau^2))),
// tau = tan(latitude), which with s = sin(latitude) is tau' cos(latitude) =
// s sqrt(1 + sigma^2) - sigma = s G(s^2), G a series set up once per
// ellipsoid (reference_systems.h); and the inverse's one Newton step for
// tau from tau' / (1 - e^2).  Truncating the coefficients after n^6 costs
// under a nanometre within 2,500 km of the central meridian; summing five
// terms forward and four inverse (reference_systems.h) costs nanometres
// within 21 degrees of it; the Newton step leaves a relative error of about
// 5e-16 in tau (3 nm at most).  The classical
// series of tm_series.h, by contrast, are a millimetre off 5 degrees from
// the meridian (the inverse) and metres at 15.
//
// One template for the per-point code and the lanes, as tm_series.h: L is
// a lane type (OneLane's members, see elementary_functions.h) with also
// what PerPointSeries below has: the sine, cosine, exponential and small
// arctangent of the arguments the lane type serves, and masks of the lanes
// that stayed there.  The per-point code's serve every double; a lane type
// that serves only part of them learns through the inverse's `near` which
// lanes stayed, and leaves the others to the per-point code.
#pragma once

#include <cmath>

#include "geodesy/elementary_functions.h"
#include "geodesy/reference_systems.h"
#include "geodesy/sine_cosine.h"
#include "geodesy/tm_series.h"

namespace tolvex {

// The per-point code's: every function for every argument, every lane kept.
struct PerPointSeries : OneLane {
    static constexpr bool everyDouble = true;
    static SineCosine<double> sineCosine(double angle) { return tolvex::sineCosine(angle); }
    static double exponential(double x) { return tolvex::exponential(x); }
    static double arctangentOfSmall(double x) { return arctangent(x); }
    static double arctangentOfModerate(double x) { return arctangent(x); }
    static bool serves(double, double) { return true; }
    static bool small(double, double, double) { return true; }
    static bool moderate(double) { return true; }
    static bool both(bool a, bool b) { return a && b; }
};

namespace exact_series {

// The corrections xi - xi' and eta - eta' of the inverse stay far below
// this for every real point (about 1.1e-3); up to it their sine, cosine and
// hyperbolic sine and cosine come from four terms each.
inline constexpr double smallCorrection = 0x1p-6;

// G(w), tau' cos B over sin B, for w = sin^2 B.
template <class Real>
inline Real conformalFactor(const KruegerSeries &s, const Real &w) {
    const double(&g)[conformalTerms] = s.conformal;
    static_assert(conformalTerms == 6);
    // Estrin's scheme: both projections wait on it.
    const Real w2 = w * w;
    return ((g[0] + w * g[1]) + w2 * (g[2] + w * g[3])) + (w2 * w2) * (g[4] + w * g[5]);
}

// Sine and cosine (hyperbolic: `sign` +1) or circular (-1) of |d| <= smallCorrection.
template <class Real>
inline SineCosine<Real> ofCorrection(const Real &d, double sign) {
    const Real w = sign * (d * d);
    return {d + d * (w * (1.0 / 6 + w * (1.0 / 120 + w * (1.0 / 5040)))),
            1.0 + w * (0.5 + w * (1.0 / 24 + w * (1.0 / 720)))};
}

template <class Real>
struct ComplexSum {
    Real real, imaginary;
};

// The sum of c_j sin 2j zeta' (j = 1..terms) as sin 2zeta' times a
// polynomial in x = cos 2zeta' (d its coefficients, KruegerSeries'
// powers), for zeta' with sin 2xi', cos 2xi', sinh 2eta', cosh 2eta'
// given.  Estrin's scheme in complex numbers: Clenshaw's recurrence would
// chain a complex multiplication per term, and the lanes wait on it.
template <int terms, class Real>
inline ComplexSum<Real> sineSum(const double (&d)[terms], const Real &sin2, const Real &cos2,
                                const Real &sinh2, const Real &cosh2) {
    static_assert(terms == 4 || terms == 5);
    const Real xr = cos2 * cosh2;
    const Real xi = 0.0 - sin2 * sinh2;
    const Real sinReal = sin2 * cosh2;
    const Real sinImaginary = cos2 * sinh2;
    const Real x2r = xr * xr - xi * xi;
    const Real x2i = 2.0 * (xr * xi);
    const Real lowReal = d[0] + d[1] * xr, lowImaginary = d[1] * xi;
    const Real highReal = d[2] + d[3] * xr, highImaginary = d[3] * xi;
    Real pr = lowReal + (x2r * highReal - x2i * highImaginary);
    Real pi = lowImaginary + (x2r * highImaginary + x2i * highReal);
    if constexpr (terms == 5) {
        const Real x4r = x2r * x2r - x2i * x2i;
        const Real x4i = 2.0 * (x2r * x2i);
        pr = pr + d[4] * x4r;
        pi = pi + d[4] * x4i;
    }
    return {sinReal * pr - sinImaginary * pi, sinReal * pi + sinImaginary * pr};
}

// 1 + sum 2j c_j cos 2j zeta', the derivative of zeta' + sum c_j sin 2j zeta'.
template <class Real>
inline ComplexSum<Real> derivativeSum(const double (&c)[kruegerOrder], const Real &sin2,
                                      const Real &cos2, const Real &sinh2, const Real &cosh2) {
    const Real cosReal = cos2 * cosh2;
    const Real cosImaginary = 0.0 - sin2 * sinh2;
    const Real twiceCosReal = 2.0 * cosReal;
    const Real twiceCosImaginary = 2.0 * cosImaginary;
    Real br = 2.0 * kruegerOrder * c[kruegerOrder - 1], bi = 0.0;
    Real nr = 0.0, ni = 0.0;
    for (int j = kruegerOrder - 2; j >= 0; --j) {
        const Real tr = (twiceCosReal * br - twiceCosImaginary * bi) - nr + 2.0 * (j + 1) * c[j];
        const Real ti = (twiceCosReal * bi + twiceCosImaginary * br) - ni;
        nr = br, ni = bi;
        br = tr, bi = ti;
    }
    return {1.0 + ((cosReal * br - cosImaginary * bi) - nr),
            (cosReal * bi + cosImaginary * br) - ni};
}

// The Gauss-Schreiber coordinates of a latitude B (its sine and cosine) and
// a longitude l from the central meridian (radians, |l| below pi/4), as
// their double angles' functions and the angles themselves.
template <class Real>
struct SphereCoordinates {
    Real xi, eta;                        // xi', eta'
    Real sin2, cos2, sinh2, cosh2;       // of 2 xi', 2 eta'
    Real tanChiCosB, cosBCosL, cosBSinL;  // tau' cos B, cos B cos l, cos B sin l
    Real coshEtaCosB;                    // cosh eta' R = cos B sqrt(1 + tau'^2)
    Real sphereRadiusCosB;               // R = cos B sqrt(tau'^2 + cos^2 l)
    Real sinB;                           // of the latitude taken
    Real tanXi;                          // tan xi', whose arctangent xi' is
};

template <class L>
inline SphereCoordinates<typename L::Real> sphereCoordinates(const KruegerSeries &s,
                                                             const SineCosine<typename L::Real> &ofB,
                                                             const typename L::Real &l) {
    using Real = typename L::Real;
    using std::fabs;
    using std::sqrt;
    // A latitude beyond a pole is taken as the one of the same tangent.
    const Real c = fabs(ofB.cosine);
    const Real sB = L::select(ofB.cosine < 0.0, 0.0 - ofB.sine, ofB.sine);
    const SineCosine<Real> ofL = sineCosineOfSmall(l);
    // Every quantity below is multiplied by cos B, which keeps the poles
    // finite and needs no division by it.
    const Real tc = sB * conformalFactor(s, sB * sB);
    const Real ccl = c * ofL.cosine;
    const Real csl = c * ofL.sine;
    const Real tc2 = tc * tc;
    const Real ccl2 = ccl * ccl;
    const Real R2 = tc2 + ccl2;
    const Real Q2 = c * c + tc2;
    const Real R = sqrt(R2);
    const Real Q = sqrt(Q2);
    const Real perR2 = 1.0 / R2;
    SphereCoordinates<Real> z;
    z.tanXi = tc / ccl;
    z.xi = L::arctangentOfModerate(z.tanXi);
    // eta' = 2 atanh(tanh(eta' / 2)), tanh(eta'/2) = sinh eta' / (1 + cosh eta').
    z.eta = 2.0 * hyperbolicArctangentOf<L>(csl / (R + Q));
    z.sin2 = 2.0 * (tc * ccl) * perR2;
    z.cos2 = (ccl2 - tc2) * perR2;
    z.sinh2 = 2.0 * (csl * Q) * perR2;
    z.cosh2 = (Q2 + csl * csl) * perR2;
    z.tanChiCosB = tc, z.cosBCosL = ccl, z.cosBSinL = csl;
    z.coshEtaCosB = Q, z.sphereRadiusCosB = R, z.sinB = sB;
    return z;
}

}  // namespace exact_series

// Forward: latitude B (its sine and cosine) and longitude l from the
// central meridian of the strip used (radians, |l| <= 3.5 strip widths,
// below pi/4) to the easting within the strip (false easting included) and
// the northing, metres.  `near` tells whether the arctangent of the point
// stayed where L serves it.
template <class L>
inline GridCoordinates<typename L::Real> exactForwardSeries(const ProjectionConstants &k,
                                                            const SineCosine<typename L::Real> &ofB,
                                                            const typename L::Real &l,
                                                            typename L::Mask &near) {
    using namespace exact_series;
    using Real = typename L::Real;
    const KruegerSeries &s = k.exact;
    const SphereCoordinates<Real> z = sphereCoordinates<L>(s, ofB, l);
    near = L::moderate(z.tanXi);
    const ComplexSum<Real> sum = sineSum<forwardTerms>(s.alphaPowers, z.sin2, z.cos2, z.sinh2, z.cosh2);
    return {k.falseEasting + s.scaledRectifyingRadius * (z.eta + sum.imaginary),
            k.falseNorthing + s.scaledRectifyingRadius * (z.xi + sum.real)};
}

// The same for a lane type that serves every double.
template <class L>
inline GridCoordinates<typename L::Real> exactForwardSeries(const ProjectionConstants &k,
                                                            const SineCosine<typename L::Real> &ofB,
                                                            const typename L::Real &l) {
    static_assert(L::everyDouble);
    typename L::Mask near;
    return exactForwardSeries<L>(k, ofB, l, near);
}

template <class Real>
struct GridFactors {
    Real convergence;  // degrees: the bearing of grid north, clockwise from true north
    Real scale;        // point scale factor, the strip system's factor included
};

// The meridian convergence and point scale factor at B and l, as
// exactForwardSeries takes them.
template <class L>
inline GridFactors<typename L::Real> exactGridFactors(const ProjectionConstants &k,
                                                      const SineCosine<typename L::Real> &ofB,
                                                      const typename L::Real &l) {
    using namespace exact_series;
    using Real = typename L::Real;
    using std::sqrt;
    const KruegerSeries &s = k.exact;
    const SphereCoordinates<Real> z = sphereCoordinates<L>(s, ofB, l);
    const ComplexSum<Real> d = derivativeSum(s.alpha, z.sin2, z.cos2, z.sinh2, z.cosh2);
    // On the sphere: gamma' = atan(tan xi' tanh eta'), k' = sqrt(1 - e^2
    // sin^2 B) sqrt(1 + tau^2) / sqrt(tau'^2 + cos^2 l); the series turns
    // the plane by -arg d and stretches it by |d|.
    const Real sphereConvergence =
        arctangentOf<L>((z.tanChiCosB * z.cosBSinL) / (z.cosBCosL * z.coshEtaCosB));
    const Real turn = arctangentOf<L>((0.0 - d.imaginary) / d.real);
    const Real sphereScale = sqrt(1.0 - s.eccentricitySq * (z.sinB * z.sinB)) / z.sphereRadiusCosB;
    const Real stretch = sqrt(d.real * d.real + d.imaginary * d.imaginary);
    return {(sphereConvergence + turn) * degreesPerRadian,
            s.scaledRectifyingRadius / k.semiMajorAxis * stretch * sphereScale};
}

// Inverse: the easting from the central meridian (metres, false easting
// taken off) and the northing (metres) to the longitude (degrees, the
// central meridian's added, not yet brought below 180) and latitude
// (degrees).  `near` tells whether every sine, cosine, exponential and
// arctangent of the point stayed where L serves them.
template <class L>
inline GeographicCoordinates<typename L::Real> exactInverseSeries(
    const ProjectionConstants &k, const typename L::Real &xOffset,
    const typename L::Real &northing, const typename L::Real &centralMeridian,
    typename L::Mask &near) {
    using namespace exact_series;
    using Real = typename L::Real;
    using std::fabs;
    using std::sqrt;
    const KruegerSeries &s = k.exact;
    const Real xi = (northing - k.falseNorthing) * s.perScaledRectifyingRadius;
    const Real eta = xOffset * s.perScaledRectifyingRadius;

    // The hyperbolic functions from one exponential of |eta|, so that east
    // and west mirror each other to the bit.  They enter the sums with
    // factors below 1e-3 and the longitude with their absolute error.
    const SineCosine<Real> ofXi = L::sineCosine(xi);
    const Real growth = L::exponential(fabs(eta));
    const Real perGrowth = 1.0 / growth;
    const Real shMagnitude = (growth - perGrowth) * 0.5;
    const Real sh = L::select(eta < 0.0, 0.0 - shMagnitude, shMagnitude);
    const Real ch = (growth + perGrowth) * 0.5;
    const ComplexSum<Real> sum =
        sineSum<inverseTerms>(s.betaPowers, 2.0 * (ofXi.sine * ofXi.cosine),
                (ofXi.cosine - ofXi.sine) * (ofXi.cosine + ofXi.sine), 2.0 * (sh * ch),
                ch * ch + sh * sh);

    // xi' = xi - sum.real and eta' = eta - sum.imaginary, their functions
    // by the addition theorems from those of xi and eta.
    const SineCosine<Real> ofXiCorrection = ofCorrection(sum.real, -1.0);
    const SineCosine<Real> ofEtaCorrection = ofCorrection(sum.imaginary, 1.0);
    Real sinXiPrime = ofXi.sine * ofXiCorrection.cosine - ofXi.cosine * ofXiCorrection.sine;
    Real cosXiPrime = ofXi.cosine * ofXiCorrection.cosine + ofXi.sine * ofXiCorrection.sine;
    Real shPrime = sh * ofEtaCorrection.cosine - ch * ofEtaCorrection.sine;
    if constexpr (L::everyDouble) {
        // Corrections that large come only from points that do not exist.
        if (!(fabs(sum.real) <= smallCorrection && fabs(sum.imaginary) <= smallCorrection))
            [[unlikely]] {
            const SineCosine<Real> ofXiPrime = L::sineCosine(xi - sum.real);
            const Real etaPrime = eta - sum.imaginary;
            const Real growthPrime = L::exponential(fabs(etaPrime));
            const Real magnitude = (growthPrime - 1.0 / growthPrime) * 0.5;
            sinXiPrime = ofXiPrime.sine, cosXiPrime = ofXiPrime.cosine;
            shPrime = L::select(etaPrime < 0.0, 0.0 - magnitude, magnitude);
        }
    }

    // Longitude from the sphere; tau' of the conformal latitude.
    const Real ratio = shPrime / cosXiPrime;
    const Real longitude = L::arctangentOfSmall(ratio);
    near = L::both(L::serves(xi, fabs(eta)), L::small(sum.real, sum.imaginary, ratio));
    const Real tauPrime = sinXiPrime / sqrt(shPrime * shPrime + cosXiPrime * cosXiPrime);

    // tau from tau': one Newton step from tau' / (1 - e^2), with tau'(t) =
    // t G(t^2 / (1 + t^2)) and dtau'/dtau = (1 - e^2) sqrt(1 + tau'^2)
    // sqrt(1 + tau^2) / (1 + (1 - e^2) tau^2).
    const double e2m = s.oneMinusEccentricitySq;
    const Real t = tauPrime * s.perOneMinusEccentricitySq;
    const Real t2 = t * t;
    const Real secant2 = 1.0 + t2;
    const Real tPrime = t * conformalFactor(s, t2 / secant2);
    const Real tau = t + (tauPrime - tPrime) * (1.0 + e2m * t2) /
                             (e2m * sqrt((1.0 + tPrime * tPrime) * secant2));
    near = L::both(near, L::moderate(tau));
    return {longitude * degreesPerRadian + centralMeridian,
            L::arctangentOfModerate(tau) * degreesPerRadian};
}

}  // namespace tolvex
