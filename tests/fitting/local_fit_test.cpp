// SPDX-License-Identifier: MIT
// The fit on identical points: published worked examples, known
// parameters recovered, the statistics' defining properties, the robust
// search, and every way a fit cannot be made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "fitting/fit_functions.h"
#include "fitting/fit_texts.h"
#include "fitting/local_fit.h"
#include "fitting/fit_samples.h"

namespace tolvex::testing {
namespace {

using fitting::FitModel;
using fitting::FitProblem;
using fitting::IdenticalPoint;

IdenticalPoint pair(const char *id, double x, double y, double X, double Y) {
    IdenticalPoint point;
    point.id = id;
    point.sourceX = x;
    point.sourceY = y;
    point.targetX = X;
    point.targetY = Y;
    return point;
}

// Ghilani, Adjustment Computations (6th ed., Wiley 2017), Example 18.1:
// digitised coordinates of three control points onto their state plane
// coordinates, X = a x - b y + Tx, Y = b x + a y + Ty as here.  The book
// gives a = -4.51249, b = -0.25371, Tx = 1,050,003.715, Ty = 50,542.131.
TEST(LocalFit, SimilarityOfAPublishedExample) {
    const std::vector<IdenticalPoint> points = {
        pair("A", 121.622, -128.066, 1049422.40, 51089.20),
        pair("B", 141.228, 187.718, 1049413.95, 49659.30),
        pair("C", 175.802, 135.728, 1049244.95, 49884.95)};
    const fitting::LocalFit fit = fitOf(points, FitModel::similarity);
    const auto &p = fit.report.parameters;
    ASSERT_EQ(p.size(), 4u);
    EXPECT_NEAR(p[0].value, -4.51249, 0.5e-5);
    EXPECT_NEAR(p[1].value, -0.25371, 0.5e-5);
    EXPECT_NEAR(p[2].value, 1050003.715, 0.5e-3);
    EXPECT_NEAR(p[3].value, 50542.131, 0.5e-3);
    EXPECT_EQ(fit.report.redundancy, 2u);
    // Three points of six coordinates: scale 4.519, rotated by about 180
    // degrees (the digitiser's axes run against the grid's).
    EXPECT_NEAR(fit.report.scaleX.value, std::hypot(p[0].value, p[1].value), 1e-12);
    EXPECT_NEAR(fit.report.rotation.value * fitting::degreesPerRadian,
                std::atan2(p[1].value, p[0].value) * 180.0 / std::acos(-1.0), 1e-12);
}

// The example of the HP48 program HELMERTT (F. Reichert, 1997): three
// points onto points twice as far from the origin, then (1, 1) and (1, 2)
// through it.  An exact fit: scale 2, no rotation, no shift, residuals and
// s0 zero.  Collinear points determine a similarity.
TEST(LocalFit, SimilarityOfAnExactPublishedExample) {
    const std::vector<IdenticalPoint> points = {pair("1", 1, 2, 2, 4), pair("2", 3, 4, 6, 8),
                                                pair("3", 5, 6, 10, 12)};
    const fitting::LocalFit fit = fitOf(points, FitModel::similarity);
    EXPECT_NEAR(fit.report.scaleX.value, 2.0, 1e-14);
    EXPECT_NEAR(fit.report.rotation.value, 0.0, 1e-14);
    EXPECT_NEAR(fit.report.parameters[2].value, 0.0, 1e-13);
    EXPECT_NEAR(fit.report.parameters[3].value, 0.0, 1e-13);
    EXPECT_LE(fit.report.s0, 1e-14);
    double X = 0.0, Y = 0.0;
    fit.transformation.transform(1, 1, X, Y);
    EXPECT_NEAR(X, 2.0, 1e-14);
    EXPECT_NEAR(Y, 2.0, 1e-14);
    fit.transformation.transform(1, 2, X, Y);
    EXPECT_NEAR(X, 2.0, 1e-14);
    EXPECT_NEAR(Y, 4.0, 1e-14);
}

struct KnownCase {
    const char *name;
    FitModel model;
    KnownLinear known;
    double x0, y0, side;  // where the points lie
};

// Exact data of known parameters, at Gauss-Krueger and UTM magnitudes and
// over 200 km, a map in millimetres onto the grid, rotations through every
// quadrant: the fit gives them back to rounding, and the residuals vanish.
TEST(LocalFit, RecoversKnownParametersToRounding) {
    const KnownCase cases[] = {
        {"GaussKruegerToUtm", FitModel::similarity,
         similarityOf(0.9996 * (1 + 12.5e-6), 0.0123, -3000123.4, -1800.7), 3500000, 5700000, 800},
        {"OverTwoHundredKilometres", FitModel::similarity,
         similarityOf(1.0000031, -0.00071, 52.3, -31.9), 3400000, 5500000, 200000},
        {"HalfATurn", FitModel::similarity, similarityOf(1.0, 3.1, 1000, 2000), 0, 0, 500},
        {"ThreeQuarters", FitModel::similarity, similarityOf(0.5, -2.0, 10, 20), -300, 400, 50},
        {"MapInMillimetresOntoTheGrid", FitModel::affine,
         {0.5003, 0.0021, -0.0019, 0.4996, 3541234.5, 5712987.1}, 0, 0, 900},
        {"AffineAtUtmMagnitudes", FitModel::affine,
         {1.00002, 0.00031, -0.00029, 0.99995, -98.7, 65.4}, 500000, 5700000, 3000},
    };
    for (const KnownCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto points = samplePoints(c.known, 12, c.x0, c.y0, c.side, 0.0);
        const fitting::LocalFit fit = fitOf(points, c.model);
        const auto &p = fit.report.parameters;
        // Rounding of the data, carried to the parameters: a target's last
        // bit over the points' spread, and for the shifts that times the
        // source's distance from the origin.
        double source = 0.0, target = 0.0;
        for (const auto &point : points) {
            source = std::max({source, std::fabs(point.sourceX), std::fabs(point.sourceY)});
            target = std::max({target, std::fabs(point.targetX), std::fabs(point.targetY)});
        }
        const double epsilon = 0x1p-52;
        const double linearTolerance = 16 * epsilon * (source + target) / c.side;
        const double shiftTolerance = linearTolerance * source + 16 * epsilon * target;
        const double expected[6] = {c.known.m11, c.known.m12, c.known.m21,
                                    c.known.m22, c.known.tx, c.known.ty};
        if (c.model == FitModel::similarity) {
            EXPECT_NEAR(p[0].value, c.known.m11, linearTolerance);
            EXPECT_NEAR(p[1].value, c.known.m21, linearTolerance);
            EXPECT_NEAR(p[2].value, c.known.tx, shiftTolerance);
            EXPECT_NEAR(p[3].value, c.known.ty, shiftTolerance);
        } else {
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(p[k].value, expected[k], linearTolerance);
            for (int k = 4; k < 6; ++k) EXPECT_NEAR(p[k].value, expected[k], shiftTolerance);
        }
        for (const auto &result : fit.report.points) {
            EXPECT_LE(std::fabs(result.x.residual), 16 * epsilon * target);
            EXPECT_LE(std::fabs(result.y.residual), 16 * epsilon * target);
        }
    }
}

// The normal equations' properties, whatever the data: the redundancy
// parts of the observations taking part add up to the redundancy, the
// weighted residuals of each axis add up to zero (the shifts are
// parameters), s0 and the rmse are what their definitions say.
TEST(LocalFit, StatisticsMeetTheirDefinitions) {
    for (const FitModel model : {FitModel::similarity, FitModel::affine}) {
        SCOPED_TRACE(fitting::modelName(model));
        auto points = samplePoints(similarityOf(1.00001, 0.02, 100, -50), 9, 3500000, 5700000, 400,
                                   0.01);
        points[2].weightX = 4.0;
        points[5].weightY = 0.25;
        points[7].excludedY = true;
        const fitting::LocalFit fit = fitOf(points, model);
        const fitting::FitReport &report = fit.report;
        EXPECT_EQ(report.observations, 17u);
        EXPECT_EQ(report.redundancy, 17u - fitting::parameterCount(model));
        double parts = 0.0, sumX = 0.0, sumY = 0.0, weighted = 0.0, squaresX = 0.0, squaresY = 0.0;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const auto &r = report.points[i];
            if (r.x.takesPart) {
                parts += r.x.redundancyPart;
                sumX += points[i].weightX * r.x.residual;
                weighted += points[i].weightX * r.x.residual * r.x.residual;
                squaresX += r.x.residual * r.x.residual;
            }
            if (r.y.takesPart) {
                parts += r.y.redundancyPart;
                sumY += points[i].weightY * r.y.residual;
                weighted += points[i].weightY * r.y.residual * r.y.residual;
                squaresY += r.y.residual * r.y.residual;
            }
        }
        EXPECT_NEAR(parts, static_cast<double>(report.redundancy), 1e-9);
        EXPECT_NEAR(sumX, 0.0, 1e-9);
        EXPECT_NEAR(sumY, 0.0, 1e-9);
        EXPECT_NEAR(report.s0, std::sqrt(weighted / static_cast<double>(report.redundancy)), 1e-15);
        EXPECT_NEAR(report.rmseX, std::sqrt(squaresX / 9.0), 1e-15);
        EXPECT_NEAR(report.rmseY, std::sqrt(squaresY / 8.0), 1e-15);
        EXPECT_FALSE(report.points[7].y.takesPart);
        EXPECT_EQ(report.points[7].y.redundancyPart, 0.0);
    }
}

// With equal weights the similarity's normal equations are diagonal about
// the centroid: s_a = s_b = s0 / sqrt(sum d^2) (d the distances from the
// centroid), the shift at the centroid s0 / sqrt(n), and the shift at the
// origin s0 sqrt(1/n + (xc^2 + yc^2) / sum d^2).
TEST(LocalFit, StandardDeviationsOfTheSimilarityInClosedForm) {
    const auto points = samplePoints(similarityOf(1.0, 0.3, 12.0, -7.0), 8, 1000, 2000, 300, 0.02);
    const fitting::LocalFit fit = fitOf(points, FitModel::similarity);
    double xc = 0.0, yc = 0.0;
    for (const IdenticalPoint &p : points) {
        xc += p.sourceX / 8.0;
        yc += p.sourceY / 8.0;
    }
    double squares = 0.0;
    for (const IdenticalPoint &p : points)
        squares += (p.sourceX - xc) * (p.sourceX - xc) + (p.sourceY - yc) * (p.sourceY - yc);
    const double s0 = fit.report.s0;
    const auto &p = fit.report.parameters;
    EXPECT_NEAR(p[0].sigma, s0 / std::sqrt(squares), 1e-12 * s0);
    EXPECT_NEAR(p[1].sigma, s0 / std::sqrt(squares), 1e-12 * s0);
    const double shift = s0 * std::sqrt(1.0 / 8.0 + (xc * xc + yc * yc) / squares);
    EXPECT_NEAR(p[2].sigma, shift, 1e-9 * shift);
    EXPECT_NEAR(p[3].sigma, shift, 1e-9 * shift);
    // The scale's and the rotation's: s_m = s_a, s_rotation = s_a / m.
    EXPECT_NEAR(fit.report.scaleX.sigma, p[0].sigma, 1e-12 * s0);
    EXPECT_NEAR(fit.report.rotation.sigma, p[0].sigma / fit.report.scaleX.value, 1e-12 * s0);
}

// A point of weight 2 counts as the same point given twice: the weights
// enter the normal equations, not only the statistics.
TEST(LocalFit, AWeightCountsAsRepeatedObservations) {
    for (const FitModel model : {FitModel::similarity, FitModel::affine}) {
        SCOPED_TRACE(fitting::modelName(model));
        auto points = samplePoints({1.0001, 0.002, -0.001, 0.9998, 5, 6}, 7, 500, 500, 200, 0.05);
        auto repeated = points;
        repeated.push_back(points[3]);
        repeated.back().id = "again";
        points[3].weightX = points[3].weightY = 2.0;
        const fitting::LocalFit weighted = fitOf(points, model);
        const fitting::LocalFit twice = fitOf(repeated, model);
        for (std::size_t k = 0; k < weighted.report.parameters.size(); ++k)
            EXPECT_NEAR(weighted.report.parameters[k].value, twice.report.parameters[k].value,
                        1e-9 * (1 + std::fabs(twice.report.parameters[k].value)));
    }
}

// An excluded point takes no part, as if it were not there, yet keeps its
// residual (computed minus target) and a normalised residual as a
// prediction; a single excluded axis is the observation left out.
TEST(LocalFit, ExcludedPointsAndAxesTakeNoPartButKeepResiduals) {
    auto points = samplePoints(similarityOf(1.00002, -0.01, 40, 30), 8, 3500000, 5600000, 500, 0.01);
    points[4].targetX += 0.5;  // a gross error, excluded
    auto without = points;
    without.erase(without.begin() + 4);
    points[4].excludedX = points[4].excludedY = true;
    const fitting::LocalFit fit = fitOf(points, FitModel::similarity);
    const fitting::LocalFit reference = fitOf(without, FitModel::similarity);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(fit.report.parameters[k].value, reference.report.parameters[k].value);
    EXPECT_EQ(fit.report.s0, reference.report.s0);
    const auto &excluded = fit.report.points[4];
    double X = 0.0, Y = 0.0;
    fit.transformation.transform(points[4].sourceX, points[4].sourceY, X, Y);
    EXPECT_EQ(excluded.x.residual, X - points[4].targetX);
    EXPECT_NEAR(excluded.x.residual, -0.5, 0.05);
    EXPECT_FALSE(excluded.x.takesPart);
    EXPECT_GT(std::fabs(excluded.x.normalised), 10.0);  // it does not fit, and says so
    EXPECT_TRUE(excluded.flagged);

    // One axis left out: as an observation of almost no weight.
    auto oneAxis = samplePoints(similarityOf(1.0, 0.5, 0, 0), 6, 0, 0, 100, 0.01);
    auto faint = oneAxis;
    oneAxis[2].excludedY = true;
    faint[2].weightY = 1e-13;
    const fitting::LocalFit left = fitOf(oneAxis, FitModel::similarity);
    const fitting::LocalFit light = fitOf(faint, FitModel::similarity);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(left.report.parameters[k].value, light.report.parameters[k].value, 1e-10);
    EXPECT_EQ(left.report.observations, 11u);
}

// The rotation turns the source's first axis towards its second: the
// same points with both systems' axes swapped (Gauss-Krueger x north,
// y east) give the opposite number; gon are 400 to the turn.
TEST(LocalFit, RotationSenseAndUnits) {
    const double rotation = 10.0 / fitting::gonPerRadian;  // 10 gon
    auto points = samplePoints(similarityOf(1.0, rotation, 0, 0), 5, 100, 100, 100, 0.0);
    const fitting::LocalFit fit = fitOf(points, FitModel::similarity);
    EXPECT_NEAR(fit.report.rotation.value * fitting::gonPerRadian, 10.0, 1e-12);
    EXPECT_NEAR(fit.report.rotation.value * fitting::degreesPerRadian, 9.0, 1e-12);
    for (IdenticalPoint &p : points) {
        std::swap(p.sourceX, p.sourceY);
        std::swap(p.targetX, p.targetY);
    }
    const fitting::LocalFit swapped = fitOf(points, FitModel::similarity);
    EXPECT_NEAR(swapped.report.rotation.value * fitting::gonPerRadian, -10.0, 1e-12);
}

// The affine's decomposition: images of the axes (a, c) and (b, d) with
// their scales, the first axis's rotation and the second's turn beyond it.
TEST(LocalFit, AffineScalesRotationAndNonOrthogonality) {
    const double mx = 1.0002, my = 0.9997, alpha = 0.05, beta = 0.0512;
    const KnownLinear known{mx * std::cos(alpha), -my * std::sin(beta), mx * std::sin(alpha),
                            my * std::cos(beta), 10, 20};
    const auto points = samplePoints(known, 6, 0, 0, 1000, 0.0);
    const fitting::LocalFit fit = fitOf(points, FitModel::affine);
    EXPECT_NEAR(fit.report.scaleX.value, mx, 1e-13);
    EXPECT_NEAR(fit.report.scaleY.value, my, 1e-13);
    EXPECT_NEAR(fit.report.rotation.value, alpha, 1e-13);
    EXPECT_NEAR(fit.report.nonOrthogonality.value, beta - alpha, 1e-13);
}

// A point with an error of many times the noise stands out by its
// normalised residual; the others do not.
TEST(LocalFit, FlagsThePointThatDoesNotFit) {
    auto points = samplePoints(similarityOf(1.0, 0.1, 0, 0), 12, 0, 0, 500, 0.005, 11);
    points[6].targetY += 0.08;
    const fitting::LocalFit fit = fitOf(points, FitModel::similarity);
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(fit.report.points[i].flagged, i == 6) << i;
    EXPECT_GT(std::fabs(fit.report.points[6].y.normalised), 3.0);
}

// The Danish method finds the gross errors among the points and rejects
// them; the result is then the plain fit without them, to the bit.  Clean
// points lose none.
TEST(LocalFit, RobustSearchRejectsGrossErrorsOnly) {
    struct RobustCase {
        const char *name;
        FitModel model;
        std::vector<std::size_t> bad;
    };
    const RobustCase cases[] = {{"OneInTheSimilarity", FitModel::similarity, {3}},
                                {"TwoInTheSimilarity", FitModel::similarity, {1, 8}},
                                {"OneInTheAffine", FitModel::affine, {5}},
                                {"NoneAtAll", FitModel::affine, {}}};
    for (const RobustCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto points = samplePoints(similarityOf(1.00001, 0.01, 300, -200), 10, 3500000, 5700000,
                                   600, 0.01, 3);
        for (std::size_t k = 0; k < c.bad.size(); ++k) {
            points[c.bad[k]].targetX += k % 2 ? -0.35 : 0.25;
            points[c.bad[k]].targetY += 0.2;
        }
        const fitting::LocalFit fit = fitOf(points, c.model, true);
        auto clean = points;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const bool bad = std::find(c.bad.begin(), c.bad.end(), i) != c.bad.end();
            EXPECT_EQ(fit.report.points[i].rejected, bad) << i;
            EXPECT_EQ(fit.points[i].rejected, bad) << i;
            clean[i].excludedX = clean[i].excludedY = bad;
        }
        const fitting::LocalFit reference = fitOf(clean, c.model);
        for (std::size_t k = 0; k < reference.report.parameters.size(); ++k)
            EXPECT_EQ(fit.report.parameters[k].value, reference.report.parameters[k].value);
        EXPECT_TRUE(fit.report.robust);
        EXPECT_GT(fit.report.robustIterations, 0u);
    }
}

struct FailureCase {
    const char *name;
    FitModel model;
    std::vector<IdenticalPoint> points;
    FitProblem problem;
    const char *english;
    bool robust = false;
};

IdenticalPoint weighted(IdenticalPoint point, double weightX) {
    point.weightX = weightX;
    return point;
}

IdenticalPoint withoutAxes(IdenticalPoint point) {
    point.excludedX = point.excludedY = true;
    return point;
}

TEST(LocalFit, RefusesWhatDeterminesNoFit) {
    const IdenticalPoint a = pair("1", 0, 0, 10, 10), b = pair("2", 100, 0, 110, 10),
                         c = pair("3", 0, 100, 10, 110), d = pair("4", 100, 100, 110, 110.02);
    const double nan = std::nan("");
    const FailureCase cases[] = {
        {"TwoPointsForASimilarity", FitModel::similarity, {a, b}, FitProblem::tooFewObservations,
         "too few identical points: a similarity transformation has 4 parameters and needs more "
         "observations than that, 3 points at least; 4 coordinates take part"},
        {"ThreePointsForAnAffine", FitModel::affine, {a, b, c}, FitProblem::tooFewObservations,
         "too few identical points: an affine transformation has 6 parameters and needs more "
         "observations than that, 4 points at least; 6 coordinates take part"},
        {"ExclusionsLeaveTooFew", FitModel::similarity, {a, b, withoutAxes(c)},
         FitProblem::tooFewObservations,
         "too few identical points: a similarity transformation has 4 parameters and needs more "
         "observations than that, 3 points at least; 4 coordinates take part"},
        {"OnePlace", FitModel::similarity, {a, pair("2", 0, 0, 11, 10), pair("3", 0, 0, 10, 11)},
         FitProblem::coincidentPoints,
         "the identical points all lie on one place: a similarity transformation needs points "
         "apart"},
        {"OneLineForAnAffine", FitModel::affine,
         {a, b, pair("3", 200, 0, 210, 10), pair("4", 300, 0, 310, 10.01)},
         FitProblem::collinearPoints,
         "the identical points lie on one line: an affine transformation needs them spread in "
         "both directions"},
        {"OneLineAtGaussKruegerMagnitudes", FitModel::affine,
         {pair("1", 3500000.1, 5700000.1, 1, 1), pair("2", 3500000.2, 5700000.2, 2, 2),
          pair("3", 3500000.3, 5700000.3, 3, 3), pair("4", 3500000.4, 5700000.4, 4, 4.1)},
         FitProblem::collinearPoints,
         "the identical points lie on one line: an affine transformation needs them spread in "
         "both directions"},
        {"DuplicateId", FitModel::similarity, {a, b, c, pair("2", 5, 5, 6, 6)},
         FitProblem::duplicateId, "the point ID 2 occurs twice"},
        {"EmptyId", FitModel::similarity, {a, b, pair("", 1, 2, 3, 4)}, FitProblem::emptyId,
         "point 3 has no ID"},
        {"NotFinite", FitModel::similarity, {a, b, pair("3", nan, 0, 1, 1)},
         FitProblem::notFinite, "point 3: a coordinate is not a finite number"},
        {"ZeroWeight", FitModel::similarity, {a, weighted(b, 0.0), c}, FitProblem::badWeight,
         "point 2: a weight is not a positive number"},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        fitting::FitRequest request;
        request.model = c.model;
        request.robust = c.robust;
        const fitting::FitOutcome outcome = fitting::fitLocalTransformation(c.points, request);
        ASSERT_FALSE(outcome.fit.has_value());
        EXPECT_EQ(outcome.failure.problem, c.problem);
        EXPECT_EQ(fitting::describeFailure(outcome.failure, c.model, c.points,
                                           MessageLanguage::english),
                  c.english);
    }
}

}  // namespace
}  // namespace tolvex::testing
