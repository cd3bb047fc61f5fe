// SPDX-License-Identifier: MIT
// Reference systems, strip systems, and the set-up of the two projection
// stages: everything that depends only on the system numbers is computed
// here once and kept in a plain struct for the per-point code.
#pragma once

#include <cstdint>

#include "frame/error_code.h"

namespace tolvex {

// Coordinate-system numbers of the interface.
constexpr uint16_t coordSysGaussKrueger = 2;
constexpr uint16_t coordSysUtm = 3;
constexpr uint16_t coordSysGeographic = 6;

// Reference-system numbers of the interface.
constexpr uint16_t refSysWgs84 = 10;  // handled as ETRS89
constexpr uint16_t refSysDhdn90 = 162;
constexpr uint16_t refSysEtrs89 = 163;

// Degrees per radian: the double nearest 180/pi.  Angles become radians by
// dividing by it; pi itself is never used.
constexpr double degreesPerRadian = 57.29577951308232;

// A strip number is carried in the millions of an easting.
constexpr double metresPerStripNumber = 1000000.0;
constexpr double stripNumberPerMetre = 0.000001;
// A requested or given strip may lie at most this many strips from the
// natural one (from the easting's millions, for a given strip).
constexpr double maxStripOffset = 3.0;

struct Ellipsoid {
    double semiMajorAxis;  // a, metres
    double semiMinorAxis;  // b, metres
};

constexpr Ellipsoid besselEllipsoid{6377397.155, 6356078.96282};
constexpr Ellipsoid grs80Ellipsoid{6378137.0, 6356752.3141403};

// The ellipsoid of reference system 162 or 163; false for any other number.
bool ellipsoidOf(uint16_t refSys, Ellipsoid &ellipsoid);

// The exact-grade transverse Mercator (tm_exact_series.h): Krueger's series
// in the third flattening n, to n^6, and what the conformal latitude needs.
inline constexpr int kruegerOrder = 6;
// The terms of the sums each point evaluates.  Over Germany up to 21
// degrees from the meridian, alpha_6 sin 12 zeta' is worth under a
// nanometre and beta_5, beta_6 together 10 nm, while alpha_5 is worth
// 0.2 um (and ten round trips through zones 3 away drift 1.2 um without
// it); measured against GeographicLib's exact projection: within 6.5 nm
// forward and 17 nm inverse.  The scale and convergence take all six.
inline constexpr int forwardTerms = 5;
inline constexpr int inverseTerms = 4;
// tau' cos B = sin B G(sin^2 B), G the series of s sqrt(1 + sigma^2) - sigma
// over s = sin B, sigma = sinh(e atanh(e s)), to s^10: its terms fall as
// e^2k, the next below 1e-15 of G, a tenth of a nanometre on the ground.
inline constexpr int conformalTerms = 6;
struct KruegerSeries {
    double eccentricity;            // e
    double eccentricitySq;          // e^2
    double oneMinusEccentricitySq;  // 1 - e^2
    // k0 A, metres: A the rectifying radius to n^6, so that the meridian
    // quadrant scaled by the strip system's factor is k0 A pi/2.
    double scaledRectifyingRadius;
    double perScaledRectifyingRadius;  // 1 / (k0 A), per metre
    // Conformal sphere to rectifying plane (alpha) and back (beta), for
    // sin 2 zeta ... sin 12 zeta.
    double alpha[kruegerOrder];
    double beta[kruegerOrder];
    // The same sums as polynomials in cos 2 zeta: sum c_j sin 2j zeta =
    // sin 2 zeta sum d_k cos^k 2 zeta (k = 0..terms-1), through sin 2j zeta
    // = sin 2 zeta U_{j-1}(cos 2 zeta); d of alpha's first forwardTerms
    // and of beta's first inverseTerms.
    double alphaPowers[forwardTerms];
    double betaPowers[inverseTerms];
    double conformal[conformalTerms];  // G's coefficients of s^0, s^2, ...
    double perOneMinusEccentricitySq;  // 1 / (1 - e^2)
};

// Strip-system and ellipsoid constants shared by both stages.
struct ProjectionConstants {
    double stripWidth;          // w, degrees
    double scaleFactor;         // m0
    double falseNorthing;       // metres
    double falseEasting;        // metres
    double semiMajorAxis;       // a, metres
    double baseMeridian;        // lambda_B, degrees: central meridian of strip 0
    double secondEccentricitySq;  // e'^2
    double firstEccentricitySq;   // e^2
    double rectifyingRadius;    // alpha, metres (series in n truncated after n^2)
    KruegerSeries exact;        // the exact-grade series' set-up
};

// Geographic to grid.
struct ForwardParameters {
    ProjectionConstants k;
    double stripCount;  // S = 360 / w
    double baseOffset;  // lambda_B mod w, in [0, w), degrees
    double beta0, beta2, beta4, beta6;  // meridian-arc coefficients, metres
};

// Grid to geographic.
struct InverseParameters {
    ProjectionConstants k;
    double delta0, delta2, delta4, delta6;  // footpoint-latitude coefficients
};

// Derived quantities used only during set-up.
double thirdFlattening(const Ellipsoid &ellipsoid);            // n = (a - b) / (a + b)
double polarRadiusOfCurvature(const Ellipsoid &ellipsoid);     // c = a / sqrt(1 - e^2), metres

// Set-up of either stage.  ErrorCode::invalidCoordinateSystem for a
// coordinate system other than 2 or 3 (the set is then unchanged),
// ErrorCode::invalidReferenceSystem for a reference system other than 162 or
// 163 (width, scale and false origin are then already overwritten).
ErrorCode setUpForward(uint16_t coordSys, uint16_t refSys, ForwardParameters &params);
ErrorCode setUpInverse(uint16_t coordSys, uint16_t refSys, InverseParameters &params);

}  // namespace tolvex
