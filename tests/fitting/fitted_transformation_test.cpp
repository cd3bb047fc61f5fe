// SPDX-License-Identifier: MIT
// Applying a fit: the residual distribution on its defining properties,
// the fitted area, failed points, and the elementary functions beneath.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "fitting/fit_functions.h"
#include "fitting/fitted_transformation.h"
#include "fitting/local_fit.h"
#include "fitting/fit_samples.h"

namespace tolvex::testing {
namespace {

using fitting::FitModel;
using fitting::PointStatus;

const double exponents[] = {1.0, 1.5, 2.0, 3.0};

fitting::LocalFit noisyFit(FitModel model, std::size_t count = 9) {
    return fitOf(samplePoints(similarityOf(1.00003, 0.004, -120.5, 77.25), count, 3544000,
                              5712000, 700, 0.02, 5),
                 model);
}

// The identical points that took part land on their targets, to the bit,
// whatever the exponent.
TEST(ResidualDistribution, IdenticalPointsLandOnTheirTargets) {
    for (const FitModel model : {FitModel::similarity, FitModel::affine}) {
        const fitting::LocalFit fit = noisyFit(model);
        for (const double p : exponents) {
            SCOPED_TRACE(p);
            for (const fitting::IdenticalPoint &point : fit.points) {
                double X = 0.0, Y = 0.0;
                ASSERT_EQ(fit.transformation.transformDistributed(point.sourceX, point.sourceY, p,
                                                                  X, Y),
                          PointStatus::transformed);
                EXPECT_EQ(X, point.targetX);
                EXPECT_EQ(Y, point.targetY);
            }
        }
    }
}

// The correction is a weighted mean of the identical points' corrections:
// within their range on each axis, at any point of the area.
TEST(ResidualDistribution, CorrectionLiesWithinTheCorrections) {
    const fitting::LocalFit fit = noisyFit(FitModel::affine);
    double lowX = INFINITY, highX = -INFINITY, lowY = INFINITY, highY = -INFINITY;
    for (const fitting::DistributedPoint &q : fit.transformation.distributedPoints()) {
        lowX = std::min(lowX, q.correctionX);
        highX = std::max(highX, q.correctionX);
        lowY = std::min(lowY, q.correctionY);
        highY = std::max(highY, q.correctionY);
    }
    std::mt19937_64 draw(3);
    std::uniform_real_distribution<double> place(-500.0, 1200.0);
    for (int i = 0; i < 500; ++i) {
        const double x = 3544000 + place(draw), y = 5712000 + place(draw);
        double plainX = 0.0, plainY = 0.0, X = 0.0, Y = 0.0;
        fit.transformation.transform(x, y, plainX, plainY);
        fit.transformation.transformDistributed(x, y, exponents[i % 4], X, Y);
        EXPECT_GE(X - plainX, lowX - 1e-9);
        EXPECT_LE(X - plainX, highX + 1e-9);
        EXPECT_GE(Y - plainY, lowY - 1e-9);
        EXPECT_LE(Y - plainY, highY + 1e-9);
    }
}

// Far from the identical points the weights become equal, and the plain
// mean of the corrections of an unweighted fit is zero: the plain fit.
// (The fit's own area ends at ten times the points' reach; the
// distribution is looked at beyond it.)
TEST(ResidualDistribution, FarAwayItIsAlmostThePlainFit) {
    const fitting::LocalFit fit = noisyFit(FitModel::similarity);
    const fitting::FittedTransformation &fitted = fit.transformation;
    const double reach = fitted.areaRadius();
    const fitting::FittedTransformation wide(fitted.linear(), fitted.distributedPoints(),
                                             1000 * reach);
    double largest = 0.0;
    for (const fitting::DistributedPoint &q : fitted.distributedPoints())
        largest = std::max({largest, std::fabs(q.correctionX), std::fabs(q.correctionY)});
    for (const double p : exponents) {
        SCOPED_TRACE(p);
        double previous = INFINITY;
        for (const double distance : {2.0, 8.0, 100.0, 1000.0}) {
            double plainX = 0.0, plainY = 0.0, X = 0.0, Y = 0.0;
            const double x = fitted.linear().sourceCentreX + distance * reach;
            const double y = fitted.linear().sourceCentreY - 0.5 * distance * reach;
            ASSERT_EQ(wide.transformDistributed(x, y, p, X, Y), PointStatus::transformed);
            wide.transform(x, y, plainX, plainY);
            const double correction = std::hypot(X - plainX, Y - plainY);
            EXPECT_LT(correction, previous);
            previous = correction;
        }
        EXPECT_LT(previous, 0.01 * largest);
    }
}

// The weights are d^-p as defined: with two identical points, the
// correction at a point is (d1^-p k1 + d2^-p k2) / (d1^-p + d2^-p).
TEST(ResidualDistribution, ExponentWeightsByInverseDistance) {
    const fitting::DistributedPoint first{0, 0, 0, 0, 0.03, -0.01, true, true};
    const fitting::DistributedPoint second{100, 0, 100, 0, -0.05, 0.02, true, true};
    const fitting::FittedTransformation identity({}, {first, second}, 50.0);
    for (const double p : exponents) {
        for (const double x : {10.0, 37.5, 80.0, 130.0}) {
            SCOPED_TRACE(::testing::Message() << "p " << p << " x " << x);
            const double y = 20.0;
            const double w1 = std::pow(std::hypot(x, y), -p);
            const double w2 = std::pow(std::hypot(x - 100.0, y), -p);
            double X = 0.0, Y = 0.0;
            ASSERT_EQ(identity.transformDistributed(x, y, p, X, Y), PointStatus::transformed);
            // X - x loses the bits of x below its last: within 1e-13.
            EXPECT_NEAR(X - x, (w1 * 0.03 + w2 * -0.05) / (w1 + w2), 1e-13);
            EXPECT_NEAR(Y - y, (w1 * -0.01 + w2 * 0.02) / (w1 + w2), 1e-13);
        }
    }
}

// An excluded point and a rejected one distribute nothing: their place
// gets the fit corrected by the others, not their target; a single axis
// excluded distributes the other.
TEST(ResidualDistribution, ExcludedPointsDistributeNothing) {
    auto points = samplePoints(similarityOf(1.0, 0.01, 5, 5), 7, 0, 0, 300, 0.02, 9);
    points[2].excludedX = points[2].excludedY = true;
    points[4].excludedY = true;
    const fitting::LocalFit fit = fitOf(points, FitModel::similarity);
    double X = 0.0, Y = 0.0;
    fit.transformation.transformDistributed(points[2].sourceX, points[2].sourceY, 2.0, X, Y);
    EXPECT_GT(std::fabs(X - points[2].targetX), 1e-6);
    fit.transformation.transformDistributed(points[4].sourceX, points[4].sourceY, 2.0, X, Y);
    EXPECT_EQ(X, points[4].targetX);
    EXPECT_GT(std::fabs(Y - points[4].targetY), 1e-6);
}

// A point that is no number, and one beyond ten times the identical
// points' reach, fail; the batch says which.
TEST(FittedTransformation, FailsOutsideItsAreaAndForNonNumbers) {
    const fitting::LocalFit fit = noisyFit(FitModel::similarity);
    const double reach = fit.transformation.areaRadius();
    const double cx = fit.transformation.linear().sourceCentreX;
    const double cy = fit.transformation.linear().sourceCentreY;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double x[] = {cx, cx + 9.9 * reach, cx + 10.1 * reach, nan, cx, 5712345.0};
    const double y[] = {cy, cy, cy, cy, INFINITY, 3544876.0};
    double X[6], Y[6];
    uint16_t status[6];
    for (const bool distribute : {false, true}) {
        const std::size_t failed =
            fit.transformation.transform(6, x, y, X, Y, status, {distribute, 2.0});
        EXPECT_EQ(failed, 4u);
        const PointStatus expected[] = {PointStatus::transformed, PointStatus::transformed,
                                        PointStatus::outsideArea, PointStatus::notFinite,
                                        PointStatus::notFinite, PointStatus::outsideArea};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(status[i], static_cast<uint16_t>(expected[i])) << i;
            EXPECT_EQ(std::isnan(X[i]), expected[i] != PointStatus::transformed) << i;
        }
    }
}

// ulps between two doubles of one sign.
double ulpsApart(double a, double b) {
    return std::fabs(a - b) / (std::nextafter(std::fabs(b), INFINITY) - std::fabs(b));
}

TEST(FitFunctions, LogarithmAndAngleAgainstTheCLibrary) {
    std::mt19937_64 draw(1);
    std::uniform_real_distribution<double> exponent(-1070.0, 1020.0);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        const double x = std::exp2(exponent(draw));
        if (std::fabs(std::log(x)) > 1e-300) {
            ASSERT_LE(ulpsApart(fitting::logarithm(x), std::log(x)), 2.0) << x;
        }
        const double a = unit(draw) * std::exp2(exponent(draw) / 20), b = unit(draw);
        ASSERT_LE(ulpsApart(fitting::angleOf(a, b), std::atan2(a, b)), 2.0) << a << " " << b;
    }
    for (const double x : {1.0, 2.0, 0.5, 0x1p-1074, 1e-310, 1.0000000000000002, 0.9999999999999999})
        EXPECT_LE(std::fabs(fitting::logarithm(x) - std::log(x)),
                  2 * (std::nextafter(std::fabs(std::log(x)), INFINITY) - std::fabs(std::log(x))))
            << x;
    EXPECT_TRUE(std::isnan(fitting::logarithm(0.0)));
    EXPECT_TRUE(std::isnan(fitting::logarithm(-1.0)));
    EXPECT_EQ(fitting::angleOf(0.0, -1.0), std::atan2(0.0, -1.0));
    EXPECT_EQ(fitting::angleOf(1.0, 0.0), std::atan2(1.0, 0.0));
    EXPECT_EQ(fitting::angleOf(-1.0, 0.0), std::atan2(-1.0, 0.0));
    EXPECT_EQ(fitting::angleOf(0.0, 0.0), 0.0);
}

}  // namespace
}  // namespace tolvex::testing
