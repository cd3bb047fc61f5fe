// SPDX-License-Identifier: MIT
#include "geodesy/tm_forward.h"

#include <cmath>

#include "geodesy/rounding.h"
#include "geodesy/sine_cosine.h"

namespace tolvex {

namespace {
// Nearest doubles to 1/6, 1/120, 1/5040, 1/12 and 1/360.
constexpr double oneSixth = 0.16666666666666666;
constexpr double one120th = 0.008333333333333333;
constexpr double one5040th = 0.0001984126984126984;
constexpr double oneTwelfth = 0.08333333333333333;
constexpr double one360th = 0.002777777777777778;

constexpr double metresPerStripNumber = 1000000.0;
constexpr double maxStripOffset = 3.0;
}  // namespace

ErrorCode projectForward(const ForwardParameters &p, uint16_t requestedStrip, bool noStrip,
                         CoordPair &point) {
    const ProjectionConstants &k = p.k;
    const double w = k.stripWidth;
    const double lambda = point.x;
    const double phi = point.y;

    // Natural strip: d / w rounded to nearest, halves away from zero.
    const double d = lambda - k.baseMeridian;
    // A zero's sign is lost: the strip is only multiplied, and a zero is
    // always moved into 1..S below.
    double strip = wholeTowardZero(d / w);
    const double r = std::fabs(d - w * strip);
    const bool tie = r == std::fabs(r - w);
    if (r >= std::fabs(r - w)) strip += d >= 0.0 ? 1.0 : -1.0;
    if (strip < 1.0)
        strip += p.stripCount;
    else if (strip > p.stripCount)
        strip -= p.stripCount;

    // Strip used and its offset from the natural one, in strips.
    double stripUsed = strip;
    double stripOffset = 0.0;
    if (requestedStrip != 0) {
        const double q = requestedStrip;
        const double diff = q - strip;
        if (std::fabs(diff) <= maxStripOffset)
            stripOffset = diff;
        else if (std::fabs(diff - p.stripCount) <= maxStripOffset)
            stripOffset = diff - p.stripCount;
        else if (std::fabs(diff + p.stripCount) <= maxStripOffset)
            stripOffset = diff + p.stripCount;
        else
            return ErrorCode::stripTooFar;
        stripUsed = q;
    }

    // Longitude from the natural strip's central meridian, independent of
    // the turn in which the longitude is given.
    const double u = stripRemainder(lambda, w);
    const double baseOffset = p.baseOffset;
    double dLambda0 = u < w * 0.5 ? u - baseOffset : baseOffset + (u - w);
    // A tie west of the base meridian went to the western strip, whose
    // central meridian lies half a strip to the west.
    if (tie && d < 0.0) dLambda0 = w * 0.5;

    const double dLambda = dLambda0 - w * stripOffset;
    const double B = phi / degreesPerRadian;
    const double l = dLambda / degreesPerRadian;

    const SineCosine<double> ofB = sineCosine(B);
    const double sB = ofB.sine;
    const double cB = ofB.cosine;
    const double c2 = cB * cB;
    const double G = ((p.beta2 * c2 + p.beta0 + p.beta4 * (c2 * c2) + (c2 * c2 * c2) * p.beta6) *
                          (cB * sB) +
                      k.rectifyingRadius * B) *
                     k.scaleFactor;
    const double W = std::sqrt(1.0 - sB * sB * k.firstEccentricitySq);
    const double N = k.semiMajorAxis * k.scaleFactor / W;
    const double t = sB / cB;
    const double t2 = t * t;
    const double t4 = t2 * t2;
    const double t6 = t4 * t2;
    const double eta2 = k.secondEccentricitySq * c2;
    const double L = cB * l;
    const double L2 = L * L;

    const double E3 = (1.0 - t2 + eta2) * oneSixth;
    const double E5 = (5.0 - 18.0 * t2 + t4 + (14.0 - 58.0 * t2) * eta2) * one120th;
    const double E7 = (61.0 - 479.0 * t2 + 179.0 * t4 - t6) * one5040th;
    const double easting = k.falseEasting + N * L * (1.0 + L2 * (E3 + L2 * (E5 + L2 * E7)));

    const double N4 = ((4.0 * eta2 + 9.0) * eta2 + (5.0 - t2)) * oneTwelfth;
    const double N6 = ((270.0 - 330.0 * t2) * eta2 + (61.0 - 58.0 * t2 + t4)) * one360th;
    const double northing =
        k.falseNorthing + G + (N * t * 0.5) * L2 * (1.0 + L2 * (N4 + L2 * N6));

    const bool withStripNumber = requestedStrip == 0 || !noStrip;
    point.x = withStripNumber ? stripUsed * metresPerStripNumber + easting : easting;
    point.y = northing;
    return ErrorCode::none;
}

}  // namespace tolvex
