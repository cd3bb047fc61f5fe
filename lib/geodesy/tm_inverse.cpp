// SPDX-License-Identifier: MIT
#include "geodesy/tm_inverse.h"

#include <cmath>

#include "geodesy/rounding.h"
#include "geodesy/sine_cosine.h"

namespace tolvex {

namespace {
// Nearest doubles to -1/6, 1/120, -1/5040, -1/12 and 1/360.
constexpr double minusOneSixth = -0.16666666666666666;
constexpr double one120th = 0.008333333333333333;
constexpr double minusOne5040th = -0.0001984126984126984;
constexpr double minusOneTwelfth = -0.08333333333333333;
constexpr double one360th = 0.002777777777777778;

constexpr double metresPerStripNumber = 1000000.0;
constexpr double stripNumberPerMetre = 0.000001;
constexpr double maxStripOffset = 3.0;
}  // namespace

ErrorCode projectInverse(const InverseParameters &p, uint16_t givenStrip, bool noStrip,
                         CoordPair &point) {
    const ProjectionConstants &k = p.k;
    const double x = point.x;
    const double y = point.y;

    double centralMeridian = 0.0;
    double xOffset = 0.0;  // easting from the central meridian, metres
    if (givenStrip != 0 && noStrip) {
        centralMeridian = givenStrip * k.stripWidth + k.baseMeridian;
        xOffset = x - k.falseEasting;
    } else {
        if (x < 0.0) return ErrorCode::eastingOutOfRange;
        // x >= 0 here; the strip number only ever multiplies or is subtracted.
        const double millions = wholeTowardZero(x * stripNumberPerMetre);
        if (givenStrip == 0) {
            centralMeridian = millions * k.stripWidth + k.baseMeridian;
            xOffset = unitRemainder(x, metresPerStripNumber, millions) - k.falseEasting;
        } else {
            if (std::fabs(givenStrip - millions) > maxStripOffset) return ErrorCode::stripTooFar;
            centralMeridian = givenStrip * k.stripWidth + k.baseMeridian;
            // The strip digits come from the given strip, so an easting far
            // outside its natural strip reads back exactly.
            xOffset = x - givenStrip * metresPerStripNumber - k.falseEasting;
        }
    }

    // Footpoint latitude from the rectifying latitude.
    const double sigma = (y - k.falseNorthing) / (k.rectifyingRadius * k.scaleFactor);
    const SineCosine<double> ofSigma = sineCosine(sigma);
    const double cs = ofSigma.cosine;
    const double cs2 = cs * cs;
    const double cs4 = cs2 * cs2;
    const double ss = ofSigma.sine;
    const double Bf = ss * cs * (p.delta2 * cs2 + p.delta0 + p.delta4 * cs4 + cs4 * cs2 * p.delta6) +
                      sigma;

    const SineCosine<double> ofBf = sineCosine(Bf);
    const double sf = ofBf.sine;
    const double cf = ofBf.cosine;
    const double t = sf / cf;
    const double t2 = t * t;
    const double t4 = t2 * t2;
    const double t6 = t4 * t2;
    const double eta2 = cf * cf * k.secondEccentricitySq;
    const double eta4 = eta2 * eta2;
    const double W = std::sqrt(1.0 - sf * sf * k.firstEccentricitySq);
    const double N = k.semiMajorAxis * k.scaleFactor / W;
    const double v = xOffset / N;
    const double v2 = v * v;

    const double L3 = (2.0 * t2 + 1.0 + eta2) * minusOneSixth;
    const double L5 = (28.0 * t2 + 5.0 + 24.0 * t4 + (8.0 * t2 + 6.0) * eta2) * one120th;
    const double L7 = (662.0 * t2 + 61.0 + 1320.0 * t4 + 720.0 * t6) * minusOne5040th;
    double lambda =
        ((1.0 + v2 * (L3 + v2 * (L5 + v2 * L7))) * v / cf) * degreesPerRadian + centralMeridian;

    const double P4 = ((1.0 - 9.0 * t2) * eta2 + (3.0 * t2 + 5.0) - 4.0 * eta4) * minusOneTwelfth;
    const double P6 =
        ((46.0 - 252.0 * t2 - 90.0 * t4) * eta2 + (90.0 * t2 + 61.0 + 45.0 * t4)) * one360th;
    const double phi =
        (Bf + (1.0 + v2 * (P4 + v2 * P6)) * ((eta2 + 1.0) * t * -0.5 * v2)) * degreesPerRadian;

    if (lambda > 180.0) lambda -= 360.0;
    point.x = lambda;
    point.y = phi;
    return ErrorCode::none;
}

}  // namespace tolvex
