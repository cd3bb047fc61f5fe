// SPDX-License-Identifier: MIT
// Our sine and cosine in every build: the same bits as the 64-bit Linux build
// whose accuracy sine_cosine_accuracy_test measures against MPFR (so the
// 32-bit and Windows builds, which have no MPFR, are within 1 ulp too), the
// signs of zeros, symmetry to the bit, NaN for what has no sine, and the
// kernel on a lane type that has nothing but + - * and fabs.
#include "geodesy/sine_cosine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "geodesy/angle_samples.h"

namespace tolvex::testing {
namespace {

uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// FNV-1a over the sine's and cosine's bits at every sample angle, as the
// 64-bit Linux build computes them.  A change to the kernel changes it: then
// measure the accuracy again (sine_cosine_accuracy_test) and pin the new one.
constexpr uint64_t pinnedDigest = 0xf36a4213487b9115ULL;

TEST(SineCosine, SameBitsInEveryBuild) {
    uint64_t digest = 0xcbf29ce484222325ULL;
    for (const double angle : angleSamples()) {
        const SineCosine<double> result = sineCosine(angle);
        for (const double value : {result.sine, result.cosine}) {
            const uint64_t bits = bitsOf(value);
            for (int i = 0; i < 8; ++i) digest = (digest ^ ((bits >> (8 * i)) & 0xff)) * 0x100000001b3ULL;
        }
    }
    EXPECT_EQ(digest, pinnedDigest) << std::hex << "digest 0x" << digest;
}

TEST(SineCosine, ZerosKeepTheirSignAndNonFiniteAnglesGiveNaN) {
    EXPECT_EQ(bitsOf(sine(0.0)), bitsOf(0.0));
    EXPECT_EQ(bitsOf(sine(-0.0)), bitsOf(-0.0));
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(cosine(-0.0), 1.0);
    for (const double angle : {std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(angle);
        EXPECT_TRUE(std::isnan(sine(angle)));
        EXPECT_TRUE(std::isnan(cosine(angle)));
    }
}

// Latitudes north and south must give mirror-image results to the bit.
TEST(SineCosine, SineOddAndCosineEvenToTheBit) {
    for (const double angle : angleSamples()) {
        const SineCosine<double> plus = sineCosine(angle), minus = sineCosine(-angle);
        ASSERT_EQ(bitsOf(minus.sine), bitsOf(-plus.sine)) << std::hexfloat << angle;
        ASSERT_EQ(bitsOf(minus.cosine), bitsOf(plus.cosine)) << std::hexfloat << angle;
    }
}

// Two lanes with only what the kernel may ask of a lane type.
struct TwoLanes {
    double lane[2];
    TwoLanes(double value) : lane{value, value} {}  // implicit: a broadcast
    TwoLanes(double a, double b) : lane{a, b} {}
};
TwoLanes operator+(TwoLanes a, TwoLanes b) { return {a.lane[0] + b.lane[0], a.lane[1] + b.lane[1]}; }
TwoLanes operator-(TwoLanes a, TwoLanes b) { return {a.lane[0] - b.lane[0], a.lane[1] - b.lane[1]}; }
TwoLanes operator*(TwoLanes a, TwoLanes b) { return {a.lane[0] * b.lane[0], a.lane[1] * b.lane[1]}; }
TwoLanes fabs(TwoLanes a) { return {std::fabs(a.lane[0]), std::fabs(a.lane[1])}; }

TEST(SineCosine, KernelOnLanesGivesTheScalarBits) {
    const std::vector<double> angles = angleSamples();
    for (std::size_t i = 0; i + 1 < angles.size(); i += 2) {
        const double a = angles[i], b = angles[i + 1];
        if (!(std::fabs(a) < nearAngleLimit && std::fabs(b) < nearAngleLimit)) continue;
        const SineCosine<TwoLanes> lanes = sineCosineOfReduced(reduceNearAngle(TwoLanes(a, b)));
        const SineCosine<double> first = sineCosine(a), second = sineCosine(b);
        ASSERT_EQ(bitsOf(lanes.sine.lane[0]), bitsOf(first.sine)) << std::hexfloat << a;
        ASSERT_EQ(bitsOf(lanes.cosine.lane[0]), bitsOf(first.cosine)) << std::hexfloat << a;
        ASSERT_EQ(bitsOf(lanes.sine.lane[1]), bitsOf(second.sine)) << std::hexfloat << b;
        ASSERT_EQ(bitsOf(lanes.cosine.lane[1]), bitsOf(second.cosine)) << std::hexfloat << b;
    }
}

// The longitude's sine and cosine skip the reduction and its zeros: the
// bits of the whole path, -0 and the angles next to pi/4 included.
TEST(SineCosine, SmallAngleKernelGivesTheBitsOfTheReducedOne) {
    std::size_t compared = 0;
    for (const double angle : angleSamples()) {
        if (!(std::fabs(angle) <= 0x1.921fb54442d18p-1)) continue;
        ++compared;
        const SineCosine<double> small = sineCosineOfSmall(angle);
        const SineCosine<double> reduced =
            sineCosineOfReduced(ReducedAngle<double>{0.0, angle, 0.0});
        ASSERT_EQ(bitsOf(small.sine), bitsOf(reduced.sine)) << std::hexfloat << angle;
        ASSERT_EQ(bitsOf(small.cosine), bitsOf(reduced.cosine)) << std::hexfloat << angle;
    }
    EXPECT_GT(compared, 10000u) << "too few samples within pi/4";
}

}  // namespace
}  // namespace tolvex::testing
