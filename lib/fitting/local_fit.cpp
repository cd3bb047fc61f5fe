// SPDX-License-Identifier: MIT
#include "fitting/local_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "fitting/fit_functions.h"
#include "geodesy/elementary_functions.h"

namespace tolvex::fitting {

namespace {

// The affine's count, the larger of the two. It sizes each matrix and row here, and a similarity
// uses only the leading 4 x 4 or 4 places.
constexpr std::size_t maxParameters = 6;
// A pivot of the normal equations below this part of its diagonal element
// means the observations do not determine the parameters.  The equations
// are centred and scaled, so their diagonal is of the order of the number
// of points; exactly collinear points typed in decimals leave pivots of
// 1e-16 to 1e-18 of it, and points a ten-millionth of their spread off a
// line still pass.
constexpr double smallestPivot = 1e-14;
// An observation whose redundancy part is below this is checked by no
// other: its residual is zero whatever its error, and untested.
constexpr double untestedBelow = 1e-10;
// Stands for a normalised residual that cannot be tested. Comparisons with it are false, so it
// never flags a point.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

using Matrix = double[maxParameters][maxParameters];

// The centring and scaling of the normal equations.
struct Frame {
    // Unweighted, and a point counts once even if only one of its axes takes part.
    double xc = 0.0, yc = 0.0;  // centroid of the points taking part
    // 0 when no point takes part or all lie on one place; solve() and diagnose() test for that
    // before they divide by it.
    double scale = 0.0;         // their root mean square distance from it
    // Each mean runs over its own axis's observations only, so with an exclusion on one axis it
    // need not belong to (xc, yc). The fitted shift takes up the difference.
    double Xc = 0.0, Yc = 0.0;  // mean target of each axis taking part
};

// Which observations take part, and the factor the robust search gives
// each point's weights.
struct Selection {
    // Parallel to the points, by index; nonzero where the observation takes part.
    std::vector<char> x, y;
    // One factor for both axes of a point, multiplied onto its weights in solve(); 1 throughout
    // for a plain fit.
    std::vector<double> factor;
};

// One solved system in two forms: theta with its cofactors for the statistics, and `linear`, the
// same parameters per source unit, for computing coordinates.
struct Solution {
    Frame frame;
    // Similarity: a and b times the scale, then the two shifts. Affine: a, b, c, d times the
    // scale, then the two shifts. The order is that of designRow()'s columns.
    double theta[maxParameters] = {};  // the parameters of the scaled, centred frame
    Matrix cofactor = {};              // Q, of theta
    CentredLinear linear;
};

// The row of the design matrix of observation `axis` (0: X, 1: Y) of a
// point at (u, w) in the scaled, centred frame.
void designRow(FitModel model, int axis, double u, double w, double *row) {
    // At u = 2, w = 3 the rows are {2, -3, 1, 0} for X and {3, 2, 0, 1} for Y: both axes share a
    // and b, which is why the two cannot be solved apart.
    if (model == FitModel::similarity) {
        const double similarity[2][4] = {{u, -w, 1.0, 0.0}, {w, u, 0.0, 1.0}};
        std::copy(similarity[axis], similarity[axis] + 4, row);
    } else {
        // The zeros keep X's parameters (columns 0, 1, 4) and Y's (columns 2, 3, 5) apart;
        // diagnose() relies on this when it tests each axis alone.
        const double affine[2][6] = {{u, w, 0.0, 0.0, 1.0, 0.0}, {0.0, 0.0, u, w, 0.0, 1.0}};
        std::copy(affine[axis], affine[axis] + 6, row);
    }
}

// Factors the symmetric matrix `a` (n x n, lower triangle used) into L L'
// in place; false when a pivot falls below smallestPivot of its diagonal
// element.
bool choleskyFactor(Matrix &a, std::size_t n) {
    // Column by column, as each needs the finished columns to its left. The lower triangle 4; 2, 5
    // becomes 2; 1, 2: sqrt(4), then 2 / 2, then sqrt(5 - 1 * 1).
    for (std::size_t j = 0; j < n; ++j) {
        const double diagonal = a[j][j];
        double pivot = diagonal;
        for (std::size_t k = 0; k < j; ++k) pivot -= a[j][k] * a[j][k];
        // Written as a negation so that a NaN pivot and a diagonal of 0 fail too. On failure `a`
        // is left partly overwritten and must not be used.
        if (!(pivot > smallestPivot * diagonal)) return false;
        a[j][j] = std::sqrt(pivot);
        for (std::size_t i = j + 1; i < n; ++i) {
            double sum = a[i][j];
            for (std::size_t k = 0; k < j; ++k) sum -= a[i][k] * a[j][k];
            a[i][j] = sum / a[j][j];
        }
    }
    return true;
}

// Solves L L' x = b in place, `l` being what choleskyFactor() left: forward through L, then
// backward through L'. With L = 2; 1, 2 and b = (8, 12) the first pass gives (4, 4) and the second
// (1, 2).
void choleskySolve(const Matrix &l, std::size_t n, double *b) {
    for (std::size_t i = 0; i < n; ++i) {
        double sum = b[i];
        for (std::size_t k = 0; k < i; ++k) sum -= l[i][k] * b[k];
        b[i] = sum / l[i][i];
    }
    // The index is unsigned, so it is tested before it is decremented: the body sees n - 1 down to
    // 0 and the loop ends without wrapping. l[k][i] reads L' out of the lower triangle.
    for (std::size_t i = n; i-- > 0;) {
        double sum = b[i];
        for (std::size_t k = i + 1; k < n; ++k) sum -= l[k][i] * b[k];
        b[i] = sum / l[i][i];
    }
}

// Solves for one unit vector per column. Both triangles get filled, which quadraticForm() and the
// covariance product need, as they read the full matrix.
void choleskyInverse(const Matrix &l, std::size_t n, Matrix &inverse) {
    for (std::size_t column = 0; column < n; ++column) {
        double unit[maxParameters] = {};
        unit[column] = 1.0;
        choleskySolve(l, n, unit);
        for (std::size_t row = 0; row < n; ++row) inverse[row][column] = unit[row];
    }
}

// a Q a', the cofactor of the linear combination `a` of the parameters. It reads all n x n
// elements of `q`, not just a triangle.
double quadraticForm(const Matrix &q, const double *a, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double inner = 0.0;
        for (std::size_t k = 0; k < n; ++k) inner += q[i][k] * a[k];
        sum += a[i] * inner;
    }
    return sum;
}

// Depends only on which observations take part, not on weights or factors, so the reweighted fits
// of the robust search run in the same frame as the plain one.
Frame frameOf(const std::vector<IdenticalPoint> &points, const Selection &selection) {
    Frame frame;
    std::size_t count = 0, countX = 0, countY = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!selection.x[i] && !selection.y[i]) continue;
        frame.xc += points[i].sourceX;
        frame.yc += points[i].sourceY;
        ++count;
        if (selection.x[i]) {
            frame.Xc += points[i].targetX;
            ++countX;
        }
        if (selection.y[i]) {
            frame.Yc += points[i].targetY;
            ++countY;
        }
    }
    // Nothing takes part: the scale stays 0, which callers treat as no solution.
    if (count == 0) return frame;
    frame.xc /= static_cast<double>(count);
    frame.yc /= static_cast<double>(count);
    // The count of one axis can be 0 while the other's is not; its mean then stays 0.
    if (countX != 0) frame.Xc /= static_cast<double>(countX);
    if (countY != 0) frame.Yc /= static_cast<double>(countY);
    // A second pass, since the distances need the finished centroid. For (0, 0) and (6, 8) the
    // centroid is (3, 4), the squares sum to 50, and the scale is sqrt(50 / 2) = 5.
    double squares = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!selection.x[i] && !selection.y[i]) continue;
        const double dx = points[i].sourceX - frame.xc, dy = points[i].sourceY - frame.yc;
        squares += dx * dx + dy * dy;
    }
    frame.scale = std::sqrt(squares / static_cast<double>(count));
    return frame;
}

// The weighted least-squares solution over the selected observations, or
// none where they do not determine it.
std::optional<Solution> solve(FitModel model, const std::vector<IdenticalPoint> &points,
                              const Selection &selection) {
    Solution solution;
    solution.frame = frameOf(points, selection);
    const Frame &frame = solution.frame;
    // Must come before the divisions by the scale below; the negation refuses a NaN as well.
    if (!(frame.scale > 0.0)) return std::nullopt;
    const std::size_t n = parameterCount(model);
    Matrix normal = {};
    double rhs[maxParameters] = {};
    for (std::size_t i = 0; i < points.size(); ++i) {
        const IdenticalPoint &point = points[i];
        // Brings the coordinates to the order of 1, like the constant column of the shifts, so
        // that smallestPivot can be one fixed share for fits of any extent.
        const double u = (point.sourceX - frame.xc) / frame.scale;
        const double w = (point.sourceY - frame.yc) / frame.scale;
        for (int axis = 0; axis < 2; ++axis) {
            if (!(axis == 0 ? selection.x[i] : selection.y[i])) continue;
            // The only place where the robust factors enter the equations.
            const double p = (axis == 0 ? point.weightX : point.weightY) * selection.factor[i];
            const double l = axis == 0 ? point.targetX - frame.Xc : point.targetY - frame.Yc;
            double row[maxParameters];
            designRow(model, axis, u, w, row);
            // Adds this observation's share of A'PA and A'Pl. Only the lower triangle is summed,
            // as choleskyFactor() reads no other.
            for (std::size_t r = 0; r < n; ++r) {
                rhs[r] += p * row[r] * l;
                for (std::size_t c = 0; c <= r; ++c) normal[r][c] += p * row[r] * row[c];
            }
        }
    }
    // From here `normal` holds the factor L, no longer the normal equations; the solve and the
    // inverse below both depend on that.
    if (!choleskyFactor(normal, n)) return std::nullopt;
    std::copy(rhs, rhs + n, solution.theta);
    choleskySolve(normal, n, solution.theta);
    choleskyInverse(normal, n, solution.cofactor);

    const double *theta = solution.theta;
    CentredLinear &linear = solution.linear;
    linear.sourceCentreX = frame.xc;
    linear.sourceCentreY = frame.yc;
    linear.targetCentreX = frame.Xc;
    linear.targetCentreY = frame.Yc;
    // The slopes in theta belong to coordinates divided by the scale, so they are divided by it
    // again: theta[0] = 10 at a scale of 5 gives m11 = 2. The shifts are in target units already
    // and stay as they are.
    if (model == FitModel::similarity) {
        linear.m11 = linear.m22 = theta[0] / frame.scale;
        linear.m21 = theta[1] / frame.scale;
        linear.m12 = -linear.m21;
        linear.shiftX = theta[2];
        linear.shiftY = theta[3];
    } else {
        linear.m11 = theta[0] / frame.scale;
        linear.m12 = theta[1] / frame.scale;
        linear.m21 = theta[2] / frame.scale;
        linear.m22 = theta[3] / frame.scale;
        linear.shiftX = theta[4];
        linear.shiftY = theta[5];
    }
    return solution;
}

// The row of a point's observation in the solution's frame.
void rowOf(FitModel model, const Frame &frame, const IdenticalPoint &point, int axis,
           double *row) {
    // Works for points outside the fit too, which reportOf() needs to judge excluded observations.
    designRow(model, axis, (point.sourceX - frame.xc) / frame.scale,
              (point.sourceY - frame.yc) / frame.scale, row);
}

// Indexed by axis, 0 for X and 1 for Y, so that loops over both axes can share their code.
struct Residual {
    double v[2];
};

// Covers each point given, whether or not it takes part, so the result can be indexed like
// `points`.
std::vector<Residual> residualsOf(const CentredLinear &linear,
                                  const std::vector<IdenticalPoint> &points) {
    std::vector<Residual> residuals(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        double X = 0.0, Y = 0.0;
        applyLinear(linear, points[i].sourceX, points[i].sourceY, X, Y);
        residuals[i].v[0] = X - points[i].targetX;
        residuals[i].v[1] = Y - points[i].targetY;
    }
    return residuals;
}

std::size_t observationCount(const Selection &selection) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < selection.x.size(); ++i)
        count += static_cast<std::size_t>(selection.x[i] != 0) +
                 static_cast<std::size_t>(selection.y[i] != 0);
    return count;
}

// Why the selected observations determine no solution.
FitProblem diagnose(FitModel model, const std::vector<IdenticalPoint> &points,
                    const Selection &selection) {
    // solve() returns no reason, so the frame is built again here to tell its two failures apart:
    // no spread at all, or a pivot too small.
    const Frame frame = frameOf(points, selection);
    if (!(frame.scale > 0.0))
        return model == FitModel::similarity ? FitProblem::coincidentPoints
                                             : FitProblem::collinearPoints;
    if (model == FitModel::similarity) return FitProblem::undetermined;
    // The affine's equations of X and of Y are separate: each needs the
    // points of its axis spread in both directions.
    for (int axis = 0; axis < 2; ++axis) {
        // The normal equations of one axis with all weights taken as 1, so that a failure speaks
        // of where the points lie and not of their weights. An axis with no observations leaves
        // the block at 0 and fails as well.
        Matrix block = {};
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (!(axis == 0 ? selection.x[i] : selection.y[i])) continue;
            const double row[3] = {(points[i].sourceX - frame.xc) / frame.scale,
                                   (points[i].sourceY - frame.yc) / frame.scale, 1.0};
            for (std::size_t r = 0; r < 3; ++r)
                for (std::size_t c = 0; c <= r; ++c) block[r][c] += row[r] * row[c];
        }
        if (!choleskyFactor(block, 3)) return FitProblem::collinearPoints;
    }
    return FitProblem::undetermined;
}

// The median of `values` (not empty), which it reorders.
double medianOf(std::vector<double> &values) {
    // For an even count this is the upper of the two middle elements. {5, 1, 4, 2} gives 4 here;
    // the largest element before it is 2, and the median is 3.
    const std::size_t middle = values.size() / 2;
    // Afterwards nothing before `middle` is greater than the element there, so the lower middle
    // value can be found as the maximum of the first part without a full sort.
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                     values.end());
    const double upper = values[middle];
    if (values.size() % 2 != 0) return upper;
    const double lower =
        *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
    return 0.5 * (lower + upper);
}

// The Danish method (local_fit.h): the points whose weight factor ends
// below robust::rejectedBelow, and the iterations it took.
std::pair<std::vector<char>, std::size_t> searchGrossErrors(FitModel model,
                                                            const std::vector<IdenticalPoint> &points,
                                                            Selection selection,
                                                            const Solution &plain) {
    const std::size_t n = parameterCount(model);
    const std::size_t count = points.size();
    // sqrt(q_vv) of each observation taking part in the plain fit; 0 for
    // one that is untested or takes no part.
    std::vector<double> spread(2 * count, 0.0);
    // Fixed for the whole search: taken from the plain fit with the weights as given, not
    // recomputed as the factors change. Observation `axis` of point i sits at 2 i + axis.
    for (std::size_t i = 0; i < count; ++i) {
        for (int axis = 0; axis < 2; ++axis) {
            if (!(axis == 0 ? selection.x[i] : selection.y[i])) continue;
            double row[maxParameters];
            rowOf(model, plain.frame, points[i], axis, row);
            const double p = axis == 0 ? points[i].weightX : points[i].weightY;
            const double qvv = 1.0 / p - quadraticForm(plain.cofactor, row, n);
            // p q_vv is the redundancy part. The test also keeps out a q_vv that rounding made
            // negative, so the root is defined.
            if (p * qvv >= untestedBelow) spread[2 * i + axis] = std::sqrt(qvv);
        }
    }
    // A reference into this function's own copy of the selection: solve() below sees each change,
    // while the caller's factors stay at 1.
    std::vector<double> &factor = selection.factor;
    CentredLinear linear = plain.linear;
    std::size_t iterations = 0;
    std::vector<double> scaled;
    // Each pass goes from residuals to a scale, to new factors, to a new fit whose residuals feed
    // the next pass. The first starts from the plain fit.
    while (iterations < robust::maxIterations) {
        const std::vector<Residual> residuals = residualsOf(linear, points);
        // Refilled on each pass, as medianOf() reorders it.
        scaled.clear();
        for (std::size_t i = 0; i < 2 * count; ++i)
            if (spread[i] > 0.0) scaled.push_back(std::fabs(residuals[i / 2].v[i % 2]) / spread[i]);
        // No observation is checked by another, so there is nothing to compare; the factors stay
        // at 1 and no point is rejected.
        if (scaled.empty()) break;
        // With a median of 0.01 sigma is 0.014826. A standardised residual of 0.1 then has t =
        // 6.74 and the factor exp(-(2.248)^2) = 0.0064, below the limit of 0.01.
        const double sigma = robust::medianToSigma * medianOf(scaled);
        double change = 0.0;
        for (std::size_t i = 0; i < count; ++i) {
            // The worse axis decides for the whole point. Untested axes are skipped, so a point
            // with none tested keeps t = 0 and a factor of 1.
            double t = 0.0;
            for (int axis = 0; axis < 2; ++axis) {
                const double s = spread[2 * i + axis];
                if (s == 0.0) continue;
                const double v = std::fabs(residuals[i].v[axis]) / s;
                // With a scale of 0 every other residual is 0: one that is
                // not stands out without measure.
                t = std::max(t, sigma > 0.0 ? v / sigma
                                            : (v == 0.0 ? 0.0
                                                        : std::numeric_limits<double>::infinity()));
            }
            const double ratio = t / robust::tuning;
            // A factor of exactly 0 would leave the equations singular.
            const double updated = std::max(exponential(-(ratio * ratio)), 1e-12);
            change = std::max(change, std::fabs(updated - factor[i]));
            factor[i] = updated;
        }
        ++iterations;
        // Counted before this test, so a search that settles at once reports 1 iteration. No
        // further fit is needed then, as only the factors decide on rejection.
        if (change < robust::factorTolerance) break;
        const std::optional<Solution> weighted = solve(model, points, selection);
        // The reweighted equations cannot be solved; the factors just computed stand and still
        // decide below.
        if (!weighted) break;
        linear = weighted->linear;
    }
    std::vector<char> rejected(count, 0);
    for (std::size_t i = 0; i < count; ++i)
        rejected[i] = (selection.x[i] || selection.y[i]) && factor[i] < robust::rejectedBelow;
    return {rejected, iterations};
}

// Leaves the value at 0 for the caller to fill in. `covariance` is without s0 squared, hence the
// factor s0 here; the maximum with 0 guards the root against rounding.
Estimate propagated(const Matrix &covariance, const double *gradient, std::size_t n, double s0) {
    return {0.0, s0 * std::sqrt(std::max(quadraticForm(covariance, gradient, n), 0.0))};
}

// In (-pi, pi].
double principalAngle(double angle) {
    // Corrects by one turn at most, which is enough for a difference of two angles that are each
    // in (-pi, pi]: 3 - (-3) = 6 becomes -0.283.
    if (angle > pi) return angle - 2.0 * pi;
    if (angle <= -pi) return angle + 2.0 * pi;
    return angle;
}

FitReport reportOf(FitModel model, const std::vector<IdenticalPoint> &points,
                   const Selection &selection, const Solution &solution, double threshold) {
    const std::size_t n = parameterCount(model);
    const Frame &frame = solution.frame;
    const CentredLinear &linear = solution.linear;
    FitReport report;
    report.model = model;
    report.flagThreshold = threshold;
    report.observations = observationCount(selection);
    // Unsigned, so the caller must have made sure that more observations than parameters take
    // part. It is then at least 1 and can divide below.
    report.redundancy = report.observations - n;
    const std::vector<Residual> residuals = residualsOf(linear, points);

    // The weights as given, without the robust factors: the solution reported is always a plain
    // fit.
    double weightedSquares = 0.0, squaresX = 0.0, squaresY = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (selection.x[i]) {
            weightedSquares += points[i].weightX * residuals[i].v[0] * residuals[i].v[0];
            squaresX += residuals[i].v[0] * residuals[i].v[0];
            ++report.observationsX;
        }
        if (selection.y[i]) {
            weightedSquares += points[i].weightY * residuals[i].v[1] * residuals[i].v[1];
            squaresY += residuals[i].v[1] * residuals[i].v[1];
            ++report.observationsY;
        }
    }
    const double s0 = std::sqrt(weightedSquares / static_cast<double>(report.redundancy));
    report.s0 = s0;
    report.rmseX = report.observationsX ? std::sqrt(squaresX / static_cast<double>(report.observationsX))
                                        : notANumber;
    report.rmseY = report.observationsY ? std::sqrt(squaresY / static_cast<double>(report.observationsY))
                                        : notANumber;

    report.points.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        PointResult &result = report.points[i];
        result.rejected = points[i].rejected;
        for (int axis = 0; axis < 2; ++axis) {
            AxisResult &axisResult = axis == 0 ? result.x : result.y;
            const bool takesPart = axis == 0 ? selection.x[i] != 0 : selection.y[i] != 0;
            const double p = axis == 0 ? points[i].weightX : points[i].weightY;
            const double v = residuals[i].v[axis];
            double row[maxParameters];
            rowOf(model, frame, points[i], axis, row);
            const double predicted = quadraticForm(solution.cofactor, row, n);
            axisResult.residual = v;
            axisResult.takesPart = takesPart;
            // An observation outside the fit is independent of the prediction, so the two
            // cofactors add; one inside has pulled the fit towards itself, so they subtract. With
            // p = 1 and a predicted 0.25, q is 1.25 outside and 0.75 inside.
            double q = 1.0 / p + predicted;
            if (takesPart) {
                q = 1.0 / p - predicted;
                axisResult.redundancyPart = std::max(p * q, 0.0);
            }
            // Tested first, since q may be 0 or slightly negative here and its root must not be
            // taken.
            if (takesPart && axisResult.redundancyPart < untestedBelow) {
                axisResult.normalised = notANumber;
            } else if (s0 == 0.0) {
                // An infinite value exceeds any finite threshold, so an excluded point that misses
                // an exact fit is flagged; the sign of the residual is kept.
                axisResult.normalised =
                    v == 0.0 ? 0.0 : std::copysign(std::numeric_limits<double>::infinity(), v);
            } else {
                axisResult.normalised = v / (s0 * std::sqrt(q));
            }
            // Either axis is enough, and excluded observations count too.
            if (std::fabs(axisResult.normalised) > threshold) result.flagged = true;
        }
    }

    // The parameters as stated (about the origin) from the frame's, and
    // their covariance by the Jacobian of that change: J Q J'.
    const double s = frame.scale;
    // Row r holds the derivatives of stated parameter r by theta. The slopes are theta / s; tx and
    // ty also carry the slopes times the centroid, which is what makes them uncertain far from the
    // origin.
    Matrix jacobian = {};
    std::vector<double> values;
    if (model == FitModel::similarity) {
        // a and b, with tx and ty appended below: the order of parameterNames() and of the
        // Jacobian's rows, which must stay the same.
        values = {linear.m11, linear.m21};
        const double rows[4][4] = {{1.0 / s, 0.0, 0.0, 0.0},
                                   {0.0, 1.0 / s, 0.0, 0.0},
                                   {-frame.xc / s, frame.yc / s, 1.0, 0.0},
                                   {-frame.yc / s, -frame.xc / s, 0.0, 1.0}};
        for (std::size_t r = 0; r < 4; ++r) std::copy(rows[r], rows[r] + 4, jacobian[r]);
    } else {
        values = {linear.m11, linear.m12, linear.m21, linear.m22};
        const double rows[6][6] = {{1.0 / s, 0.0, 0.0, 0.0, 0.0, 0.0},
                                   {0.0, 1.0 / s, 0.0, 0.0, 0.0, 0.0},
                                   {0.0, 0.0, 1.0 / s, 0.0, 0.0, 0.0},
                                   {0.0, 0.0, 0.0, 1.0 / s, 0.0, 0.0},
                                   {-frame.xc / s, -frame.yc / s, 0.0, 0.0, 1.0, 0.0},
                                   {0.0, 0.0, -frame.xc / s, -frame.yc / s, 0.0, 1.0}};
        for (std::size_t r = 0; r < 6; ++r) std::copy(rows[r], rows[r] + 6, jacobian[r]);
    }
    // The centred form evaluated at the source's origin. With a centroid at x = 100, a mean target
    // of 205, no shift, m11 = 2 and m12 = 0, tx = 205 - 200 = 5.
    values.push_back(frame.Xc + linear.shiftX -
                     (linear.m11 * frame.xc + linear.m12 * frame.yc));
    values.push_back(frame.Yc + linear.shiftY -
                     (linear.m21 * frame.xc + linear.m22 * frame.yc));
    // Filled in full and without s0 squared; s0 is applied where a standard deviation is taken
    // from it.
    Matrix covariance = {};
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c < n; ++c) {
            double sum = 0.0;
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t k = 0; k < n; ++k)
                    sum += jacobian[r][i] * solution.cofactor[i][k] * jacobian[c][k];
            covariance[r][c] = sum;
        }
    }
    for (std::size_t k = 0; k < n; ++k)
        report.parameters.push_back(
            {values[k], s0 * std::sqrt(std::max(covariance[k][k], 0.0))});

    // Scales and angles from the parameters a, b (c, d).
    if (model == FitModel::similarity) {
        // The gradients are by a, b, tx, ty. For a = 3, b = 4 the scale is 5 with gradient (0.6,
        // 0.8), and the angle's gradient is (-0.16, 0.12); the shifts affect neither.
        const double a = values[0], b = values[1];
        const double m = std::sqrt(a * a + b * b);
        const double scaleGradient[4] = {a / m, b / m, 0.0, 0.0};
        const double angleGradient[4] = {-b / (m * m), a / (m * m), 0.0, 0.0};
        report.scaleX = propagated(covariance, scaleGradient, n, s0);
        report.scaleX.value = m;
        // Copied only after the value is set, as propagated() leaves it at 0.
        report.scaleY = report.scaleX;
        report.rotation = propagated(covariance, angleGradient, n, s0);
        report.rotation.value = angleOf(b, a);
    } else {
        const double a = values[0], b = values[1], c = values[2], d = values[3];
        const double mx = std::sqrt(a * a + c * c), my = std::sqrt(b * b + d * d);
        const double scaleXGradient[6] = {a / mx, 0.0, c / mx, 0.0, 0.0, 0.0};
        const double scaleYGradient[6] = {0.0, b / my, 0.0, d / my, 0.0, 0.0};
        const double firstAxis[6] = {-c / (mx * mx), 0.0, a / (mx * mx), 0.0, 0.0, 0.0};
        const double secondAxis[6] = {0.0, -d / (my * my), 0.0, b / (my * my), 0.0, 0.0};
        double difference[6];
        // One gradient for the difference of the two directions, so that their correlation enters;
        // combining their two standard deviations would lose it.
        for (int k = 0; k < 6; ++k) difference[k] = secondAxis[k] - firstAxis[k];
        report.scaleX = propagated(covariance, scaleXGradient, n, s0);
        report.scaleX.value = mx;
        report.scaleY = propagated(covariance, scaleYGradient, n, s0);
        report.scaleY.value = my;
        report.rotation = propagated(covariance, firstAxis, n, s0);
        report.rotation.value = angleOf(c, a);
        report.nonOrthogonality = propagated(covariance, difference, n, s0);
        // The difference of two angles can leave (-pi, pi], so it is brought back.
        report.nonOrthogonality.value = principalAngle(angleOf(-b, d) - angleOf(c, a));
    }
    return report;
}

FittedTransformation transformationOf(const std::vector<IdenticalPoint> &points,
                                      const Selection &selection, const Solution &solution) {
    const std::vector<Residual> residuals = residualsOf(solution.linear, points);
    std::vector<DistributedPoint> distributed;
    double radiusSquared = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const IdenticalPoint &point = points[i];
        if (!selection.x[i] && !selection.y[i]) continue;
        // The residuals change sign here: target minus computed, the amount that brings the
        // computed point onto its target. A point with one axis excluded is still passed on, with
        // a flag for each axis.
        distributed.push_back({point.sourceX, point.sourceY, point.targetX, point.targetY,
                               -residuals[i].v[0], -residuals[i].v[1], selection.x[i] != 0,
                               selection.y[i] != 0});
        const double dx = point.sourceX - solution.frame.xc;
        const double dy = point.sourceY - solution.frame.yc;
        // The farthest point from the centroid with at least one axis in the fit sets the radius.
        radiusSquared = std::max(radiusSquared, dx * dx + dy * dy);
    }
    return FittedTransformation(solution.linear, std::move(distributed), std::sqrt(radiusSquared));
}

// A rejected point loses both axes, an exclusion only its own. The factors start at 1, so a
// selection fresh from here gives a plain fit.
Selection selectionOf(const std::vector<IdenticalPoint> &points) {
    Selection selection;
    for (const IdenticalPoint &point : points) {
        selection.x.push_back(!point.excludedX && !point.rejected);
        selection.y.push_back(!point.excludedY && !point.rejected);
    }
    selection.factor.assign(points.size(), 1.0);
    return selection;
}

// `fit` stays empty, which is how callers tell a failure; figures that do not apply to the problem
// stay 0.
FitOutcome failed(FitProblem problem, std::size_t point = 0, std::size_t observations = 0,
                  std::size_t rejected = 0) {
    FitOutcome outcome;
    outcome.failure = {problem, point, observations, rejected};
    return outcome;
}

}  // namespace

// Must agree with the columns designRow() writes and the length of parameterNames().
std::size_t parameterCount(FitModel model) { return model == FitModel::similarity ? 4 : 6; }

const char *modelName(FitModel model) {
    switch (model) {
    case FitModel::similarity: return "similarity";
    case FitModel::affine: return "affine";
    }
    // Reached only by a value that is none of the enumerators.
    return nullptr;
}

// The inverse of modelName(); the match is exact, including case.
std::optional<FitModel> modelNamed(std::string_view name) {
    if (name == "similarity") return FitModel::similarity;
    if (name == "affine") return FitModel::affine;
    return std::nullopt;
}

// Built once on first use and kept to the program's end, so the returned reference stays valid.
const std::vector<std::string> &parameterNames(FitModel model) {
    static const std::vector<std::string> similarity = {"a", "b", "tx", "ty"};
    static const std::vector<std::string> affine = {"a", "b", "c", "d", "tx", "ty"};
    return model == FitModel::similarity ? similarity : affine;
}

FitOutcome fitLocalTransformation(std::vector<IdenticalPoint> points, const FitRequest &request) {
    // Views of the ids inside `points`, so those strings must not change while the set is in use.
    std::set<std::string_view> ids;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const IdenticalPoint &point = points[i];
        if (point.id.empty()) return failed(FitProblem::emptyId, i);
        if (!ids.insert(point.id).second) return failed(FitProblem::duplicateId, i);
        if (!std::isfinite(point.sourceX) || !std::isfinite(point.sourceY) ||
            !std::isfinite(point.targetX) || !std::isfinite(point.targetY))
            return failed(FitProblem::notFinite, i);
        // Asked of excluded observations too, because reportOf() divides by their weights as well.
        // The negated comparisons catch NaN.
        if (!(point.weightX > 0.0) || !(point.weightY > 0.0) || !std::isfinite(point.weightX) ||
            !std::isfinite(point.weightY))
            return failed(FitProblem::badWeight, i);
    }
    if (!(request.flagThreshold > 0.0) || !std::isfinite(request.flagThreshold))
        return failed(FitProblem::badThreshold);
    const FitModel model = request.model;
    const std::size_t n = parameterCount(model);
    // A search judges all points afresh, so a point rejected earlier can come back. Without a
    // search the flags given are kept and selectionOf() leaves those points out.
    if (request.robust)
        for (IdenticalPoint &point : points) point.rejected = false;

    Selection selection = selectionOf(points);
    const std::size_t observations = observationCount(selection);
    // Equality is refused as well, since s0 divides by the redundancy. Two points give a
    // similarity 4 observations for 4 parameters and fail; three give 6 and pass.
    if (observations <= n) return failed(FitProblem::tooFewObservations, 0, observations);
    std::optional<Solution> solution = solve(model, points, selection);
    if (!solution) return failed(diagnose(model, points, selection), 0, observations);

    std::size_t iterations = 0;
    if (request.robust) {
        // Needs the plain solution for its spreads and first residuals, so it cannot come before
        // the fit above.
        const auto [rejected, taken] = searchGrossErrors(model, points, selection, *solution);
        iterations = taken;
        std::size_t rejections = 0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            points[i].rejected = rejected[i] != 0;
            rejections += rejected[i] != 0;
        }
        // With no rejections the plain solution already is the result, and the refit is skipped.
        if (rejections != 0) {
            // Built anew from the updated flags, with the factors back at 1, so that the final fit
            // is an ordinary one.
            selection = selectionOf(points);
            const std::size_t left = observationCount(selection);
            if (left <= n) return failed(FitProblem::robustLeavesTooFew, 0, left, rejections);
            solution = solve(model, points, selection);
            // Enough observations are left, but they determine no solution, for instance because
            // the remaining points lie on one line.
            if (!solution) return failed(FitProblem::robustLeavesTooFew, 0, left, rejections);
        }
    }

    FitOutcome outcome;
    outcome.fit.emplace();
    LocalFit &fit = *outcome.fit;
    fit.report = reportOf(model, points, selection, *solution, request.flagThreshold);
    fit.report.robust = request.robust;
    fit.report.robustIterations = iterations;
    fit.transformation = transformationOf(points, selection, *solution);
    // Last, because the report and the transformation above still read the points.
    fit.points = std::move(points);
    return outcome;
}

}  // namespace tolvex::fitting
