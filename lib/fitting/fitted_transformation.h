// SPDX-License-Identifier: MIT
// FittedTransformation: a similarity or affine transformation fitted on
// identical points (local_fit.h makes it), applied to points, with or
// without the distribution of the identical points' residuals.  Set up
// once; every member is const and touches nothing else, so one object
// serves any number of threads.
//
// Coordinates are x (the first) and y (the second) of the source system
// and X, Y of the target's, in the order of the identical points' columns,
// in whatever unit they came (metres, millimetres of a map, pixels): the
// transformation knows no easting or northing.  It is evaluated about the
// identical points' centroid (xc, yc) and the target's (Xc, Yc):
//
//     X = Xc + (tX + (m11 (x - xc) + m12 (y - yc)))
//     Y = Yc + (tY + (m21 (x - xc) + m22 (y - yc)))
//
// so coordinates of millions of metres lose nothing to the translation;
// the similarity has m11 = m22 = a, m12 = -b, m21 = b (X = a x - b y + tx,
// Y = b x + a y + ty), the affine (a, b, c, d) as X = a x + b y + tx,
// Y = c x + d y + ty.
//
// The residual distribution (neighbourhood-preserving fit): to the fitted
// point it adds, axis by axis, the mean of the corrections -v_i of the
// identical points taking part on that axis, weighted by d_i^-p, d_i the
// distance between the point and identical point i in the source, p the
// exponent (1 to 2 usually).  An identical point that took part thus lands
// exactly on its target (there d_i = 0: its target is the result); the
// correction is a weighted mean, within the range of the corrections; and
// far from the identical points it tends to their plain mean, which a fit
// with equal weights makes zero.  Points excluded from the fit, or
// rejected by its robust search, distribute nothing.
//
// A point fails as not finite (NaN, infinite), or as outside the fitted
// area: farther from the centroid than `areaFactor` times the farthest
// identical point that took part.  A fit holds only near the points it was
// fitted on; beyond that a coordinate of another system, or a point number
// read as a coordinate, would otherwise pass as a point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvex::fitting {

enum class PointStatus : uint16_t { transformed = 0, notFinite = 1, outsideArea = 2 };

// The fitted area's radius in units of the farthest identical point's
// distance from the centroid.
inline constexpr double areaFactor = 10.0;

// The linear part in centred form (above), source and target units.
struct CentredLinear {
    double sourceCentreX = 0.0, sourceCentreY = 0.0;  // xc, yc
    double targetCentreX = 0.0, targetCentreY = 0.0;  // Xc, Yc
    double shiftX = 0.0, shiftY = 0.0;                // tX, tY
    double m11 = 1.0, m12 = 0.0, m21 = 0.0, m22 = 1.0;
};

// An identical point as the distribution sees it: where it lies in the
// source, its target, and its correction -v (target minus computed) on
// each axis that took part in the fit.
struct DistributedPoint {
    double sourceX, sourceY;
    double targetX, targetY;
    double correctionX, correctionY;
    bool takesPartX, takesPartY;
};

// Whether and how a batch distributes the residuals.
struct Distribution {
    bool inverseDistance = false;
    double exponent = 2.0;  // p of d^-p, > 0
};

class FittedTransformation {
public:
    FittedTransformation() = default;
    // `areaRadius`: the farthest distance of an identical point that took
    // part from (xc, yc), > 0.
    FittedTransformation(const CentredLinear &linear, std::vector<DistributedPoint> points,
                         double areaRadius);

    const CentredLinear &linear() const { return linear_; }
    const std::vector<DistributedPoint> &distributedPoints() const { return points_; }
    double areaRadius() const { return areaRadius_; }

    // The plain fit at (x, y); X and Y are NaN where the point fails.
    PointStatus transform(double x, double y, double &X, double &Y) const;
    // The same with the residuals distributed by inverse distance weighting
    // with exponent p (> 0).
    PointStatus transformDistributed(double x, double y, double p, double &X, double &Y) const;
    // Whether (x, y) is a point the fit takes: finite and inside its area.
    PointStatus check(double x, double y) const;

    // `count` points from x, y into X, Y (which may be x, y); status (may
    // be null) gets each point's PointStatus.  Returns the failed points.
    std::size_t transform(std::size_t count, const double *x, const double *y, double *X,
                          double *Y, uint16_t *status, const Distribution &distribution) const;

private:
    CentredLinear linear_;
    std::vector<DistributedPoint> points_;
    double areaRadius_ = 0.0;
    double areaLimitSquared_ = 0.0;
};

// The linear part alone at (x, y), in the evaluation order above: the fit
// computes its residuals with it, so that they are what transform() gives.
void applyLinear(const CentredLinear &linear, double x, double y, double &X, double &Y);

}  // namespace tolvex::fitting
