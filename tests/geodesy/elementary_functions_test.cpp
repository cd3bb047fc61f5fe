// SPDX-License-Identifier: MIT
// Our exponential, arctangent and small-argument hyperbolic arctangent in
// every build: the same bits as the 64-bit Linux build whose accuracy
// elementary_functions_accuracy_test measures against MPFR (so the 32-bit,
// Windows and WebAssembly builds, which have no MPFR, are within 1 ulp
// too), the values that must be exact, odd symmetry to the bit, and what
// the infinities and NaN give.
#include "geodesy/elementary_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "geodesy/elementary_samples.h"

namespace tolvex::testing {
namespace {

uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// FNV-1a over the results' bits at every sample, as the 64-bit Linux build
// computes them.  A change to a kernel changes it: then measure the
// accuracy again (elementary_functions_accuracy_test) and pin the new one.
constexpr uint64_t pinnedDigest = 0x6e79020b295144d0ULL;

TEST(ElementaryFunctions, SameBitsInEveryBuild) {
    uint64_t digest = 0xcbf29ce484222325ULL;
    auto take = [&digest](double value) {
        const uint64_t bits = bitsOf(value);
        for (int i = 0; i < 8; ++i) digest = (digest ^ ((bits >> (8 * i)) & 0xff)) * 0x100000001b3ULL;
    };
    for (const double x : exponentialSamples()) take(exponential(x));
    for (const double x : arctangentSamples()) take(arctangent(x));
    for (const double x : smallSamples(elementary::hyperbolicArctangentLimit))
        take(hyperbolicArctangent(x));
    EXPECT_EQ(digest, pinnedDigest) << std::hex << "digest 0x" << digest;
}

TEST(ElementaryFunctions, ExactValuesInfinitiesAndNaN) {
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(exponential(0.0), 1.0);
    EXPECT_EQ(exponential(-0.0), 1.0);
    EXPECT_EQ(exponential(infinity), infinity);
    EXPECT_EQ(bitsOf(exponential(-infinity)), bitsOf(0.0));
    EXPECT_EQ(exponential(710.0), infinity);
    EXPECT_EQ(exponential(-746.0), 0.0);
    EXPECT_TRUE(std::isnan(exponential(nan)));
    // The largest finite result and the smallest subnormal one.
    EXPECT_TRUE(std::isfinite(exponential(709.782712893384)));
    EXPECT_GT(exponential(-745.1332191019411), 0.0);

    for (const double zero : {0.0, -0.0}) {
        SCOPED_TRACE(zero);
        EXPECT_EQ(bitsOf(arctangent(zero)), bitsOf(zero));
        EXPECT_EQ(bitsOf(hyperbolicArctangent(zero)), bitsOf(zero));
    }
    EXPECT_EQ(arctangent(infinity), 0x1.921fb54442d18p+0);  // pi/2 rounded
    EXPECT_EQ(arctangent(-infinity), -0x1.921fb54442d18p+0);
    EXPECT_EQ(arctangent(1.0), 0x1.921fb54442d18p-1);       // pi/4 rounded
    EXPECT_TRUE(std::isnan(arctangent(nan)));
}

// Points east and west of a meridian must give mirror-image results.
TEST(ElementaryFunctions, OddFunctionsOddToTheBit) {
    for (const double x : arctangentSamples())
        ASSERT_EQ(bitsOf(arctangent(-x)), bitsOf(-arctangent(x))) << std::hexfloat << x;
    for (const double x : smallSamples(elementary::hyperbolicArctangentLimit))
        ASSERT_EQ(bitsOf(hyperbolicArctangent(-x)), bitsOf(-hyperbolicArctangent(x))) << std::hexfloat << x;
}

// The lanes take the small arguments of the arctangent without its
// reduction, and must get the bits the per-point code gets.
TEST(ElementaryFunctions, SmallArctangentGivesTheBitsOfTheWholeOne) {
    for (const double x : arctangentSamples()) {
        if (!(std::fabs(x) < 0.4375)) continue;
        ASSERT_EQ(bitsOf(arctangentOfSmall<OneLane>(x)), bitsOf(arctangent(x))) << std::hexfloat << x;
    }
}

// The lanes take the exponential of the small |eta| without its reduction,
// and must get the bits the per-point code gets, up to the limit and just
// beyond it on both sides.
TEST(ElementaryFunctions, SmallExponentialGivesTheBitsOfTheWholeOne) {
    std::vector<double> samples = exponentialSamples();
    const std::vector<double> small = smallSamples(elementary::smallExponentLimit);
    samples.insert(samples.end(), small.begin(), small.end());
    std::size_t compared = 0;
    for (const double x : samples) {
        if (!(std::fabs(x) <= elementary::smallExponentLimit)) continue;
        ++compared;
        ASSERT_EQ(bitsOf(exponentialOfSmall<OneLane>(x)), bitsOf(exponential(x)))
            << std::hexfloat << x;
    }
    EXPECT_GT(compared, 10000u) << "too few samples below the limit";
}

// The lanes take the tangents of middle latitudes through two of the four
// reductions, and must get the bits the per-point code gets (the samples
// hold the intervals' limits and their neighbours).
TEST(ElementaryFunctions, ModerateArctangentGivesTheBitsOfTheWholeOne) {
    std::size_t compared = 0;
    for (const double x : arctangentSamples()) {
        if (!(std::fabs(x) >= 0.6875 && std::fabs(x) < 2.4375)) continue;
        ++compared;
        ASSERT_EQ(bitsOf(arctangentOfModerate<OneLane>(x)), bitsOf(arctangent(x)))
            << std::hexfloat << x;
    }
    EXPECT_GT(compared, 1000u) << "too few samples in the moderate interval";
}

}  // namespace
}  // namespace tolvex::testing
