// SPDX-License-Identifier: MIT
// Fitting a local transformation on identical points: a similarity
// (Helmert, 4 parameters) or an affine transformation (6 parameters) by
// least squares, its residuals, their tests, and a robust search for gross
// errors.  The tool's `tolvex fit` and the Python package's tolvex.fit()
// both run this; fitted_transformation.h applies the result.
//
//     std::vector<IdenticalPoint> points = ...;   // id, x y, X Y
//     const FitOutcome outcome = fitLocalTransformation(points, {FitModel::similarity});
//     if (!outcome.fit) report(describeFailure(outcome.failure, ...));
//     outcome.fit->report.parameters;              // a, b, tx, ty
//     outcome.fit->transformation.transform(x, y, X, Y);
//
// The models, x y the source's coordinates and X Y the target's, in the
// order of the points' columns:
//     similarity  X = a x - b y + tx,  Y = b x + a y + ty
//     affine      X = a x + b y + tx,  Y = c x + d y + ty
// Each point gives two observations, X and Y, each with its weight p
// (1 unless given) and either of which may be excluded.  The solution runs
// about the centroid of the points that take part, in coordinates scaled
// by their spread, so that coordinates of millions of metres and a fit
// over 200 km lose no digits to the normal equations.
//
// Definitions (r the redundancy, observations taking part minus
// parameters; Q the cofactor matrix of the parameters, N^-1):
// - residual v: computed minus target, X(x, y) - X_target, for every
//   point, excluded ones too;
// - s0 = sqrt(sum p v^2 / r) over the observations taking part;
// - rmse per axis = sqrt(sum v^2 / n) over that axis's n observations
//   taking part, unweighted;
// - standard deviation of a parameter = s0 sqrt(Q_kk), propagated through
//   the centring to the parameters as stated above (tx and ty are those of
//   the origin, far from the points, and so much less certain than the
//   shift at the centroid);
// - scale and rotation: for the similarity m = sqrt(a^2 + b^2) and
//   rotation = angle of (a, b), the image of the source's first axis,
//   turned from the first axis towards the second: counter-clockwise
//   where x is the easting and y the northing, clockwise from north
//   towards east where x is the northing and y the easting (Gauss-Krueger
//   x/y as German surveyors write them), the sense in which they count a
//   rotation.  For the affine the images of the two axes, (a, c) and
//   (b, d): scales mx = |(a, c)|, my = |(b, d)|, rotation = the angle of
//   (a, c), and non-orthogonality = the turn of the second axis, angle of
//   (-b, d), minus that of the first: the images meet at a right angle
//   plus it.  Standard deviations of these by propagation of Q;
// - redundancy part of an observation r_i = p q_vv, q_vv = 1/p - a Q a'
//   (a its row of the design matrix), and its normalised residual
//   v / (s0 sqrt(q_vv)); for an excluded observation the same with
//   q = 1/p + a Q a', so that an excluded point shows whether it fits.  NaN
//   where r_i is below 1e-10 (an axis the others cannot check); 0 where
//   s0 is 0 and v is (an exact fit), +-inf where only v is not;
// - a point is flagged when a normalised residual exceeds the threshold
//   (3 unless asked) in absolute value.
//
// The robust search (the "Danish method", iteratively reweighted least
// squares), per point: from the plain fit, each point's largest
// standardised residual t = |v| / (sigma sqrt(q_vv)), with q_vv of the
// plain fit and sigma = 1.4826 times the median of |v| / sqrt(q_vv) over
// the observations taking part (a scale that gross errors do not
// inflate), gives the point the weight factor exp(-(t / 3)^2); the fit is
// repeated with the weights p times the factors until no factor changes by
// more than 1e-4 (at most 100 times).  A point whose factor ends below 0.01
// (t above about 6.4) is rejected; the result is the plain fit without the
// rejected points, whose statistics are then those of an ordinary fit.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fitting/fitted_transformation.h"

namespace tolvex::fitting {

enum class FitModel : uint8_t { similarity, affine };

// 4 or 6.
std::size_t parameterCount(FitModel model);
// "similarity", "affine"; null for none of them.
const char *modelName(FitModel model);
std::optional<FitModel> modelNamed(std::string_view name);
// The parameters' names in the order of FitReport::parameters: a b tx ty,
// or a b c d tx ty.
const std::vector<std::string> &parameterNames(FitModel model);

inline constexpr double defaultFlagThreshold = 3.0;

// The Danish method's constants (above).
namespace robust {
inline constexpr double medianToSigma = 1.4826;
inline constexpr double tuning = 3.0;           // c of exp(-(t/c)^2)
inline constexpr double rejectedBelow = 0.01;    // factor of a rejected point
inline constexpr double factorTolerance = 1e-4;  // change that ends the iterations
inline constexpr std::size_t maxIterations = 100;
}  // namespace robust

struct IdenticalPoint {
    std::string id;  // unique, not empty
    double sourceX = 0.0, sourceY = 0.0;  // x, y
    double targetX = 0.0, targetY = 0.0;  // X, Y
    double weightX = 1.0, weightY = 1.0;  // of the observations X and Y, > 0
    bool excludedX = false, excludedY = false;  // by the user
    // Rejected by a robust search: no part in the fit, as excluded.  Read
    // as given when the fit itself searches for none (a saved fit read back).
    bool rejected = false;
};

struct FitRequest {
    FitModel model = FitModel::similarity;
    bool robust = false;  // search for gross errors first
    double flagThreshold = defaultFlagThreshold;
};

struct AxisResult {
    double residual = 0.0;        // computed minus target
    double normalised = 0.0;      // see above
    double redundancyPart = 0.0;  // r_i, 0 for an observation not taking part
    bool takesPart = false;
};

struct PointResult {
    AxisResult x, y;
    bool rejected = false;  // by the robust search
    bool flagged = false;
};

struct Estimate {
    double value = 0.0;
    double sigma = 0.0;  // standard deviation
};

struct FitReport {
    FitModel model = FitModel::similarity;
    bool robust = false;
    std::vector<Estimate> parameters;  // in parameterNames()' order
    // The similarity's scale and rotation (scaleX = scaleY, no
    // non-orthogonality), or the affine's two scales, rotation and
    // non-orthogonality; angles in radians, in (-pi, pi].
    Estimate scaleX, scaleY, rotation, nonOrthogonality;
    std::vector<PointResult> points;  // in the order of the points given
    double s0 = 0.0;
    std::size_t observations = 0;  // taking part
    std::size_t redundancy = 0;
    std::size_t observationsX = 0, observationsY = 0;
    double rmseX = 0.0, rmseY = 0.0;
    std::size_t robustIterations = 0;  // 0 without the search
    double flagThreshold = defaultFlagThreshold;
};

struct LocalFit {
    std::vector<IdenticalPoint> points;  // as given, `rejected` as the fit found it
    FitReport report;
    FittedTransformation transformation;
};

enum class FitProblem {
    none,
    emptyId,             // `point`: its index
    duplicateId,         // `point`: the second one
    notFinite,           // `point`: a coordinate is NaN or infinite
    badWeight,           // `point`: a weight is not a positive finite number
    badThreshold,        // the flag threshold is not a positive number
    tooFewObservations,  // `observations` take part, not more than the parameters
    coincidentPoints,    // the similarity's points all lie on one place
    collinearPoints,     // the affine's points (of an axis) lie on one line
    undetermined,        // the observations taking part determine no solution
    robustLeavesTooFew,  // after the rejections: `rejected` points, `observations` left
};

struct FitFailure {
    FitProblem problem = FitProblem::none;
    std::size_t point = 0;
    std::size_t observations = 0;
    std::size_t rejected = 0;
};

struct FitOutcome {
    std::optional<LocalFit> fit;
    FitFailure failure;  // problem none when fit holds a value
};

// Fits `request.model` on `points` (as FitRequest says).
FitOutcome fitLocalTransformation(std::vector<IdenticalPoint> points, const FitRequest &request);

}  // namespace tolvex::fitting
