// SPDX-License-Identifier: MIT
#include "geodesy/reference_systems.h"

#include <array>
#include <cmath>
#include <initializer_list>

#include "geodesy/rounding.h"

namespace tolvex {

// Turns a coordinate-system and a reference-system number into the constants the two projection
// stages work with. Both set-ups first run setUpConstants for strip layout and ellipsoid, then
// evaluate their own series in e'^2, and end with the rectifying radius. An unknown number stops
// them before any series coefficient is written, so a parameter set is usable only after
// ErrorCode::none.
bool ellipsoidOf(uint16_t refSys, Ellipsoid &ellipsoid) {
    switch (refSys) {
    case refSysDhdn90: ellipsoid = besselEllipsoid; return true;
    case refSysEtrs89: ellipsoid = grs80Ellipsoid; return true;
    default: return false;
    }
}

namespace {

// Krueger's coefficients as polynomials in n, each row from n^1 to n^6 (the
// j-th starts at n^j): the published expansions of the series between the
// conformal sphere's transverse Mercator and the ellipsoid's.
constexpr double alphaPolynomials[kruegerOrder][kruegerOrder] = {
    {1.0 / 2, -2.0 / 3, 5.0 / 16, 41.0 / 180, -127.0 / 288, 7891.0 / 37800},
    {0, 13.0 / 48, -3.0 / 5, 557.0 / 1440, 281.0 / 630, -1983433.0 / 1935360},
    {0, 0, 61.0 / 240, -103.0 / 140, 15061.0 / 26880, 167603.0 / 181440},
    {0, 0, 0, 49561.0 / 161280, -179.0 / 168, 6601661.0 / 7257600},
    {0, 0, 0, 0, 34729.0 / 80640, -3418889.0 / 1995840},
    {0, 0, 0, 0, 0, 212378941.0 / 319334400},
};
constexpr double betaPolynomials[kruegerOrder][kruegerOrder] = {
    {1.0 / 2, -2.0 / 3, 37.0 / 96, -1.0 / 360, -81.0 / 512, 96199.0 / 604800},
    {0, 1.0 / 48, 1.0 / 15, -437.0 / 1440, 46.0 / 105, -1118711.0 / 3870720},
    {0, 0, 17.0 / 480, -37.0 / 840, -209.0 / 4480, 5569.0 / 90720},
    {0, 0, 0, 4397.0 / 161280, -11.0 / 504, -830251.0 / 7257600},
    {0, 0, 0, 0, 4583.0 / 161280, -108847.0 / 3991680},
    {0, 0, 0, 0, 0, 20648693.0 / 638668800},
};

// Horner's rule for c[0] n + c[1] n^2 + ... + c[5] n^6.
double polynomialInN(const double (&c)[kruegerOrder], double n) {
    double sum = 0.0;
    for (int i = kruegerOrder - 1; i >= 0; --i) sum = (sum + c[i]) * n;
    return sum;
}

// Power series in s, to s^19, for the conformal latitude's G.
constexpr int seriesDegree = 19;
using PowerSeries = std::array<double, seriesDegree + 1>;

PowerSeries product(const PowerSeries &a, const PowerSeries &b) {
    PowerSeries c{};
    for (int i = 0; i <= seriesDegree; ++i)
        for (int j = 0; i + j <= seriesDegree; ++j) c[i + j] += a[i] * b[j];
    return c;
}

// sum of c[k] x^k for a power series x without constant term.
PowerSeries composed(std::initializer_list<double> c, const PowerSeries &x) {
    PowerSeries sum{}, power{};
    power[0] = 1.0;
    for (const double coefficient : c) {
        for (int i = 0; i <= seriesDegree; ++i) sum[i] += coefficient * power[i];
        power = product(power, x);
    }
    return sum;
}

// G of tau' cos B = s G(s^2) (reference_systems.h), from e.
void setUpConformal(double e, double (&conformal)[conformalTerms]) {
    // u = e atanh(e s) = sum e^(2k+2) s^(2k+1) / (2k+1).
    PowerSeries u{};
    double power = e * e;
    for (int k = 1; k <= seriesDegree; k += 2, power *= e * e) u[k] = power / k;
    // sigma = sinh u, and sqrt(1 + sigma^2), both to the terms that matter:
    // sigma is below e^2 s.
    const PowerSeries sigma =
        composed({0.0, 1.0, 0.0, 1.0 / 6, 0.0, 1.0 / 120, 0.0, 1.0 / 5040, 0.0, 1.0 / 362880}, u);
    const PowerSeries root =
        composed({1.0, 0.5, -1.0 / 8, 1.0 / 16, -5.0 / 128, 7.0 / 256}, product(sigma, sigma));
    // s sqrt(1 + sigma^2) - sigma, whose terms are odd.
    for (int k = 0; k < conformalTerms; ++k) conformal[k] = root[2 * k] - sigma[2 * k + 1];
}

// d_k with sum_{j=1..terms} c_j U_{j-1}(x) = sum_{k<terms} d_k x^k, the
// Chebyshev polynomials of the second kind by U_{j+1} = 2x U_j - U_{j-1}.
// The terms decay with n^j, so the powers' coefficients lose nothing that
// matters (they grow with 2^k only).
void toPowersOfCosine(const double (&c)[kruegerOrder], int terms, double *d) {
    double previous[kruegerOrder] = {};  // U_{j-2}
    double current[kruegerOrder] = {1.0};  // U_{j-1}
    for (int k = 0; k < terms; ++k) d[k] = 0.0;
    for (int j = 0; j < terms; ++j) {
        for (int k = 0; k <= j; ++k) d[k] += c[j] * current[k];
        double next[kruegerOrder] = {};
        for (int k = 0; k + 1 < kruegerOrder; ++k) next[k + 1] = 2.0 * current[k];
        for (int k = 0; k < kruegerOrder; ++k) next[k] -= previous[k];
        for (int k = 0; k < kruegerOrder; ++k) previous[k] = current[k], current[k] = next[k];
    }
}

// What of the exact series depends on the ellipsoid alone; the rectifying
// radius A still without the strip system's factor.
KruegerSeries kruegerOf(const Ellipsoid &ellipsoid, double firstEccentricitySq) {
    KruegerSeries s{};
    const double n = thirdFlattening(ellipsoid);
    const double n2 = n * n;
    s.eccentricitySq = firstEccentricitySq;
    s.eccentricity = std::sqrt(s.eccentricitySq);
    s.oneMinusEccentricitySq = 1.0 - s.eccentricitySq;
    s.perOneMinusEccentricitySq = 1.0 / s.oneMinusEccentricitySq;
    setUpConformal(s.eccentricity, s.conformal);
    // A = a / (1 + n) (1 + n^2/4 + n^4/64 + n^6/256 + ...).
    s.scaledRectifyingRadius = ellipsoid.semiMajorAxis / (1.0 + n) *
                               (1.0 + n2 * (0.25 + n2 * (0.015625 + n2 * 0.00390625)));
    for (int j = 0; j < kruegerOrder; ++j) {
        s.alpha[j] = polynomialInN(alphaPolynomials[j], n);
        s.beta[j] = polynomialInN(betaPolynomials[j], n);
    }
    toPowersOfCosine(s.alpha, forwardTerms, s.alphaPowers);
    toPowersOfCosine(s.beta, inverseTerms, s.betaPowers);
    return s;
}

// The exact series' set-up, after the strip system's constants.  The
// ellipsoid's part is computed once per process for each of the two (the
// conformal series' composition costs microseconds, and with static use
// off every point runs the set-up); the same bits either way.
void setUpKrueger(const Ellipsoid &ellipsoid, ProjectionConstants &k) {
    static const KruegerSeries bessel =
        kruegerOf(besselEllipsoid, (besselEllipsoid.semiMajorAxis * besselEllipsoid.semiMajorAxis -
                                    besselEllipsoid.semiMinorAxis * besselEllipsoid.semiMinorAxis) /
                                       (besselEllipsoid.semiMajorAxis * besselEllipsoid.semiMajorAxis));
    static const KruegerSeries grs80 =
        kruegerOf(grs80Ellipsoid, (grs80Ellipsoid.semiMajorAxis * grs80Ellipsoid.semiMajorAxis -
                                   grs80Ellipsoid.semiMinorAxis * grs80Ellipsoid.semiMinorAxis) /
                                      (grs80Ellipsoid.semiMajorAxis * grs80Ellipsoid.semiMajorAxis));
    const bool isBessel = ellipsoid.semiMajorAxis == besselEllipsoid.semiMajorAxis &&
                          ellipsoid.semiMinorAxis == besselEllipsoid.semiMinorAxis;
    const bool isGrs80 = ellipsoid.semiMajorAxis == grs80Ellipsoid.semiMajorAxis &&
                         ellipsoid.semiMinorAxis == grs80Ellipsoid.semiMinorAxis;
    k.exact = isBessel ? bessel : isGrs80 ? grs80 : kruegerOf(ellipsoid, k.firstEccentricitySq);
    const double rectifying = k.exact.scaledRectifyingRadius;
    k.exact.scaledRectifyingRadius = k.scaleFactor * rectifying;
    k.exact.perScaledRectifyingRadius = 1.0 / k.exact.scaledRectifyingRadius;
}

// Steps common to both set-ups; `b` receives the semi-minor axis, which only
// the set-up itself needs.
ErrorCode setUpConstants(uint16_t coordSys, uint16_t refSys, ProjectionConstants &k,
                         double &firstCentralMeridian, double &b) {
    switch (coordSys) {
    case coordSysGaussKrueger:
        k.stripWidth = 3.0;
        k.scaleFactor = 1.0;
        firstCentralMeridian = 3.0;
        break;
    case coordSysUtm:
        k.stripWidth = 6.0;
        k.scaleFactor = 0.9996;
        firstCentralMeridian = -177.0;
        break;
    default:
        return ErrorCode::invalidCoordinateSystem;
    }
    k.falseNorthing = 0.0;
    k.falseEasting = 500000.0;

    Ellipsoid ellipsoid{};
    if (!ellipsoidOf(refSys, ellipsoid)) return ErrorCode::invalidReferenceSystem;
    const double a = ellipsoid.semiMajorAxis;
    b = ellipsoid.semiMinorAxis;
    k.semiMajorAxis = a;
    k.baseMeridian = firstCentralMeridian - k.stripWidth;

    const double a2 = a * a;
    const double b2 = b * b;
    k.secondEccentricitySq = (a2 - b2) / b2;
    k.firstEccentricitySq = (a2 - b2) / a2;
    setUpKrueger(ellipsoid, k);
    return ErrorCode::none;
}

// alpha = (1 + n^2/4) a / (1 + n), n the third flattening.
double rectifyingRadius(double a, double b) {
    const double n = thirdFlattening({a, b});
    // With n near 0.0017 the next term, n^4/64, would add less than a micrometre.
    return (n * n * 0.25 + 1.0) * a / (n + 1.0);
}

}  // namespace

double thirdFlattening(const Ellipsoid &e) {
    return (e.semiMajorAxis - e.semiMinorAxis) / (e.semiMajorAxis + e.semiMinorAxis);
}

// Equals a^2 / b on paper, but that shorter form may round differently and shift the pinned
// results.
double polarRadiusOfCurvature(const Ellipsoid &e) {
    const double a2 = e.semiMajorAxis * e.semiMajorAxis;
    const double b2 = e.semiMinorAxis * e.semiMinorAxis;
    return e.semiMajorAxis / std::sqrt(1.0 - (a2 - b2) / a2);
}

// The nestings below are the evaluation order the results are pinned to;
// every division by a power of two is a multiplication by its exact
// reciprocal.
ErrorCode setUpForward(uint16_t coordSys, uint16_t refSys, ForwardParameters &p) {
    double firstCentralMeridian = 0.0;
    double b = 0.0;
    const ErrorCode error = setUpConstants(coordSys, refSys, p.k, firstCentralMeridian, b);
    if (error != ErrorCode::none) return error;
    p.stripCount = 360.0 / p.k.stripWidth;
    // For UTM, -183 leaves -3 after fmod and becomes 3; for Gauss-Krueger, 0 stays 0.
    p.baseOffset = positiveRemainder(p.k.baseMeridian, p.k.stripWidth);

    const double a = p.k.semiMajorAxis;
    const double ep2 = p.k.secondEccentricitySq;
    const double ep4 = ep2 * ep2;
    const double ep6 = ep4 * ep2;
    const double ep8 = ep6 * ep2;
    const double c = polarRadiusOfCurvature({a, b});

    // Expands to c * (-3/4 e'^2 + 45/64 e'^4 - 175/256 e'^6 + ...), about -32 km on either
    // ellipsoid.
    p.beta0 = ((((11025.0 - 10828.125 * ep2) * (ep2 * 0.015625) - 175.0) * (ep2 * 0.25) + 45.0) *
                   (ep2 * 0.0625) -
               3.0) *
              (ep2 * 0.25) * c;
    // Each further coefficient starts one power of e'^2 higher: about 135 m here, then -0.7 m and
    // 4 mm.
    p.beta2 = (((3675.0 - 4331.25 * ep2) * (ep2 * 0.00390625) - 14.583333333333334) * ep2 + 15.0) *
              (ep4 * 0.03125) * c;
    p.beta4 = (735.0 * ep2 - 746.5) * c * (ep6 * 0.00048828125);
    p.beta6 = (315.0 - 866.25 * ep2) * (ep8 * 0.0009765625) * c;

    p.k.rectifyingRadius = rectifyingRadius(a, b);
    return ErrorCode::none;
}

ErrorCode setUpInverse(uint16_t coordSys, uint16_t refSys, InverseParameters &p) {
    double firstCentralMeridian = 0.0;
    double b = 0.0;
    const ErrorCode error = setUpConstants(coordSys, refSys, p.k, firstCentralMeridian, b);
    if (error != ErrorCode::none) return error;

    const double ep2 = p.k.secondEccentricitySq;
    const double ep4 = ep2 * ep2;
    const double ep6 = ep4 * ep2;
    const double ep8 = ep6 * ep2;

    // The first four terms are those of beta0 with opposite signs and without the factor c, so the
    // result is a pure number, about 0.005.
    p.delta0 = ((((16384.0 * ep2 - 11025.0) * (ep2 * 0.015625) + 175.0) * (ep2 * 0.25) - 45.0) *
                    (ep2 * 0.0625) +
                3.0) *
               (ep2 * 0.25);
    p.delta2 = (((19413.0 - 170539.34166666667 * ep2) * (ep2 * 0.125) - 1477.0) * (ep2 * 0.03125) +
                21.0) *
               (ep4 * 0.03125);
    // 192 is not a power of two and has no exact reciprocal, so this division stays.
    p.delta4 = ((169183.60714285713 * ep2 - 17121.0) * (ep2 * 0.03125) + 151.0) * (ep6 / 192.0);
    p.delta6 = (1097.0 - 12207.914285714285 * ep2) * (ep8 * 0.0009765625);

    p.k.rectifyingRadius = rectifyingRadius(p.k.semiMajorAxis, b);
    return ErrorCode::none;
}

}  // namespace tolvex
