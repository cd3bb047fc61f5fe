// SPDX-License-Identifier: MIT
// Ellipsoid quantities and series coefficients of the projection set-up.
#include "geodesy/reference_systems.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tolvex {
namespace {

struct SetUpCase {
    uint16_t refSys;
    double e2, ep2, n, c, alpha, beta0, beta2, beta4, beta6, delta0, delta2, delta4, delta6;
};

// Published values, each to the last digit shown; the tolerance is half a
// unit of that digit.
const SetUpCase setUpCases[] = {
    {refSysDhdn90, 0.006674372231236, 0.006719218798601, 0.001674184800972, 6398786.848072,
     6366742.520234, -32044.327837, 134.539206, -0.702863744, 0.003938070, 5.007875497012e-3,
     2.919529615572e-5, 2.332759970064e-7, 2.020362919145e-9},
    {refSysEtrs89, 0.006694380022918, 0.006739496775497, 0.001679220394633, 6399593.625864,
     6367449.145770, -32144.480093, 135.366900, -0.709321667, 0.003986101, 5.022893952710e-3,
     2.937047770717e-5, 2.353793959325e-7, 2.044363874188e-9},
};

TEST(ProjectionSetUp, EllipsoidQuantitiesAndCoefficientsMatchPublishedDigits) {
    for (const SetUpCase &s : setUpCases) {
        SCOPED_TRACE(s.refSys);
        for (uint16_t coordSys : {coordSysGaussKrueger, coordSysUtm}) {
            SCOPED_TRACE(coordSys);
            ForwardParameters f{};
            InverseParameters i{};
            ASSERT_EQ(setUpForward(coordSys, s.refSys, f), ErrorCode::none);
            ASSERT_EQ(setUpInverse(coordSys, s.refSys, i), ErrorCode::none);
            Ellipsoid ellipsoid{};
            ASSERT_TRUE(ellipsoidOf(s.refSys, ellipsoid));

            EXPECT_NEAR(f.k.firstEccentricitySq, s.e2, 0.5e-15);
            EXPECT_NEAR(f.k.secondEccentricitySq, s.ep2, 0.5e-15);
            EXPECT_NEAR(thirdFlattening(ellipsoid), s.n, 0.5e-15);
            EXPECT_NEAR(polarRadiusOfCurvature(ellipsoid), s.c, 0.5e-6);
            EXPECT_NEAR(f.k.rectifyingRadius, s.alpha, 0.5e-6);
            EXPECT_NEAR(f.beta0, s.beta0, 0.5e-6);
            EXPECT_NEAR(f.beta2, s.beta2, 0.5e-6);
            EXPECT_NEAR(f.beta4, s.beta4, 0.5e-9);
            EXPECT_NEAR(f.beta6, s.beta6, 0.5e-9);
            EXPECT_NEAR(i.delta0, s.delta0, 0.5e-15);
            EXPECT_NEAR(i.delta2, s.delta2, 0.5e-17);
            EXPECT_NEAR(i.delta4, s.delta4, 0.5e-19);
            EXPECT_NEAR(i.delta6, s.delta6, 0.5e-21);
            // Both stages derive the shared constants identically.
            EXPECT_EQ(i.k.firstEccentricitySq, f.k.firstEccentricitySq);
            EXPECT_EQ(i.k.rectifyingRadius, f.k.rectifyingRadius);
        }
    }
}

TEST(ProjectionSetUp, StripSystemConstants) {
    ForwardParameters gk{}, utm{};
    ASSERT_EQ(setUpForward(coordSysGaussKrueger, refSysDhdn90, gk), ErrorCode::none);
    ASSERT_EQ(setUpForward(coordSysUtm, refSysEtrs89, utm), ErrorCode::none);
    EXPECT_EQ(gk.k.stripWidth, 3.0);
    EXPECT_EQ(gk.k.scaleFactor, 1.0);
    EXPECT_EQ(gk.k.baseMeridian, 0.0);
    EXPECT_EQ(gk.stripCount, 120.0);
    EXPECT_EQ(utm.k.stripWidth, 6.0);
    EXPECT_EQ(utm.k.scaleFactor, 0.9996);
    EXPECT_EQ(utm.k.baseMeridian, -183.0);
    EXPECT_EQ(utm.stripCount, 60.0);
    EXPECT_EQ(utm.k.falseEasting, 500000.0);
    EXPECT_EQ(utm.k.falseNorthing, 0.0);
}

TEST(ProjectionSetUp, InvalidNumbersReportCoordinateSystemBeforeReferenceSystem) {
    struct Case {
        uint16_t coordSys, refSys;
        ErrorCode expected;
    } const cases[] = {
        {4, 5, ErrorCode::invalidCoordinateSystem},
        {6, refSysDhdn90, ErrorCode::invalidCoordinateSystem},
        {coordSysGaussKrueger, 5, ErrorCode::invalidReferenceSystem},
        {coordSysUtm, refSysWgs84, ErrorCode::invalidReferenceSystem},  // mapped before any stage
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.coordSys << "/" << c.refSys);
        ForwardParameters f{};
        InverseParameters i{};
        EXPECT_EQ(setUpForward(c.coordSys, c.refSys, f), c.expected);
        EXPECT_EQ(setUpInverse(c.coordSys, c.refSys, i), c.expected);
        if (c.expected == ErrorCode::invalidCoordinateSystem) {
            EXPECT_EQ(f.k.stripWidth, 0.0);
        }
    }
}

}  // namespace
}  // namespace tolvex
