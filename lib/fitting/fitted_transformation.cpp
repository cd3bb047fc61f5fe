// SPDX-License-Identifier: MIT
#include "fitting/fitted_transformation.h"

#include <cmath>
#include <limits>
#include <utility>

#include "fitting/fit_functions.h"
#include "geodesy/elementary_functions.h"

namespace tolvex::fitting {

namespace {

// Carries points from the source system to the target by a centred linear transformation and, on
// request, adds a distance-weighted mean of the identical points' corrections. A single point
// passes check, then applyLinear, and transformDistributed then corrects each axis through
// distributedOnAxis from one shared set of squared distances. The batch form runs one of these two
// paths per point and counts the failures. The constructor settles the squared area limit once,
// and the transforming methods only read the object's state.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// (d_min^2 / d^2)^(p/2) = (d / d_min)^-p: the weight d^-p relative to the
// nearest identical point's, in (0, 1], so that no distance, however small
// or large, and no exponent overflows the sums.
double relativeWeight(double ratio, double p) {
    // The ratio is one of squared distances, so p = 2 needs no further work and p = 1 only a root.
    // With distances 10 and 20 the farther point has the ratio 100 / 400 = 0.25, hence the weight
    // 0.25 for p = 2, 0.5 for p = 1 and 0.125 for p = 3.
    if (p == 2.0) return ratio;
    if (p == 1.0) return std::sqrt(ratio);
    return exponential(0.5 * p * logarithm(ratio));
}

// The distributed value on one axis: `fitted` plus the weighted mean of
// the corrections.  `d2` holds the squared distances to the points.
template <class TakesPart, class Correction, class Target>
double distributedOnAxis(const std::vector<DistributedPoint> &points, const double *d2,
                         double fitted, double p, TakesPart takesPart, Correction correction,
                         Target target) {
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < points.size(); ++i)
        if (takesPart(points[i]) && d2[i] < nearest) nearest = d2[i];
    // At a distance of zero the weights below would divide 0 by 0, so this case has to be settled
    // before them.
    if (nearest == 0.0) {
        // On an identical point: its target, or where several share the
        // place, the fitted value plus their mean correction.
        std::size_t count = 0, last = 0;
        double sum = 0.0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (takesPart(points[i]) && d2[i] == 0.0) {
                sum += correction(points[i]);
                last = i;
                ++count;
            }
        }
        // A single point returns its stored target, because fitted plus correction could differ
        // from it in the last bits. Two points on one place with corrections 0.02 and 0.04 give
        // the fitted value plus 0.03.
        return count == 1 ? target(points[last]) : fitted + sum / static_cast<double>(count);
    }
    double weights = 0.0, weighted = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!takesPart(points[i])) continue;
        // The nearest point weighs 1 and the others at most that. With p = 2, distances 10 and 20
        // and corrections 0.05 and 0, the weights are 1 and 0.25 and the result is 0.05 / 1.25 =
        // 0.04.
        const double w = relativeWeight(nearest / d2[i], p);
        weights += w;
        weighted += w * correction(points[i]);
    }
    return fitted + weighted / weights;
}

}  // namespace

void applyLinear(const CentredLinear &linear, double x, double y, double &X, double &Y) {
    const double dx = x - linear.sourceCentreX;
    const double dy = y - linear.sourceCentreY;
    // The small terms are summed among themselves before the large centre is added. Other brackets
    // would change the last bits, and with them the residuals computed through this function.
    X = linear.targetCentreX + (linear.shiftX + (linear.m11 * dx + linear.m12 * dy));
    Y = linear.targetCentreY + (linear.shiftY + (linear.m21 * dx + linear.m22 * dy));
}

FittedTransformation::FittedTransformation(const CentredLinear &linear,
                                           std::vector<DistributedPoint> points, double areaRadius)
    : linear_(linear), points_(std::move(points)), areaRadius_(areaRadius) {
    // Kept squared so that check needs no root: a radius of 500 gives a limit of 5000, stored as
    // 25000000.
    const double limit = areaFactor * areaRadius;
    areaLimitSquared_ = limit * limit;
}

PointStatus FittedTransformation::check(double x, double y) const {
    // This test has to come first: a NaN would fail the comparison below and be reported as
    // outside the area. A point exactly on the limit still passes that comparison.
    if (!std::isfinite(x) || !std::isfinite(y)) return PointStatus::notFinite;
    const double dx = x - linear_.sourceCentreX;
    const double dy = y - linear_.sourceCentreY;
    return dx * dx + dy * dy <= areaLimitSquared_ ? PointStatus::transformed
                                                  : PointStatus::outsideArea;
}

PointStatus FittedTransformation::transform(double x, double y, double &X, double &Y) const {
    const PointStatus status = check(x, y);
    if (status != PointStatus::transformed) {
        // Both outputs are overwritten, so a caller who ignores the status gets NaN rather than an
        // old value.
        X = Y = notANumber;
        return status;
    }
    applyLinear(linear_, x, y, X, Y);
    return status;
}

PointStatus FittedTransformation::transformDistributed(double x, double y, double p, double &X,
                                                       double &Y) const {
    const PointStatus status = transform(x, y, X, Y);
    // A failed point keeps the NaN that transform wrote, and without identical points the plain
    // fit is already the result.
    if (status != PointStatus::transformed || points_.empty()) return status;
    // The squared distances once for both axes; a fit has few identical
    // points, and a batch calls this per point.
    constexpr std::size_t onStack = 64;
    double stackDistances[onStack];
    std::vector<double> heapDistances;
    double *d2 = stackDistances;
    // Up to 64 identical points need no allocation; from 65 on the distances go to the heap. The
    // stack array starts uninitialised, and just its first points_.size() entries are written and
    // read.
    if (points_.size() > onStack) {
        heapDistances.resize(points_.size());
        d2 = heapDistances.data();
    }
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const double dx = x - points_[i].sourceX;
        const double dy = y - points_[i].sourceY;
        d2[i] = dx * dx + dy * dy;
    }
    const double fittedX = X, fittedY = Y;
    // The axes share the distances but not the points: one that takes part in X alone pulls X
    // towards its target and has no say in Y.
    X = distributedOnAxis(
        points_, d2, fittedX, p, [](const DistributedPoint &q) { return q.takesPartX; },
        [](const DistributedPoint &q) { return q.correctionX; },
        [](const DistributedPoint &q) { return q.targetX; });
    Y = distributedOnAxis(
        points_, d2, fittedY, p, [](const DistributedPoint &q) { return q.takesPartY; },
        [](const DistributedPoint &q) { return q.correctionY; },
        [](const DistributedPoint &q) { return q.targetY; });
    return status;
}

std::size_t FittedTransformation::transform(std::size_t count, const double *x, const double *y,
                                            double *X, double *Y, uint16_t *status,
                                            const Distribution &distribution) const {
    std::size_t failed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        double outX = 0.0, outY = 0.0;
        const PointStatus pointStatus =
            distribution.inverseDistance
                ? transformDistributed(x[i], y[i], distribution.exponent, outX, outY)
                : transform(x[i], y[i], outX, outY);
        // Written only after both coordinates of point i have been read, which is what lets the
        // output arrays be the input arrays.
        X[i] = outX;
        Y[i] = outY;
        if (status) status[i] = static_cast<uint16_t>(pointStatus);
        if (pointStatus != PointStatus::transformed) ++failed;
    }
    return failed;
}

}  // namespace tolvex::fitting
