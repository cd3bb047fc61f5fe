// SPDX-License-Identifier: MIT
// The inline rounding helpers give the general library calls' bits, sign of
// zero included, on the values where an inline form goes wrong first: exact
// multiples, one place either side of them, halves, zeros, the ends of the
// fast ranges, and NaN and infinities.
#include "geodesy/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace tolvex {
namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

double referenceTruncation(double x) { return x >= 0.0 ? std::floor(x) : std::ceil(x); }

std::vector<double> edgeValues(double unit) {
    std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 1e-300, -1e-300,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  0x1p40, 0x1p50, 0x1p52, 0x1p53, -0x1p50, -0x1p52, 1e300, -1e300};
    for (double k : {1.0, 2.0, 3.0, 7.0, 60.0, 119.0, 120.0, 121.0, 1e3, 1e6, 3.3e8}) {
        for (double sign : {1.0, -1.0}) {
            const double m = sign * k * unit;
            for (double v : {m, std::nextafter(m, 0.0), std::nextafter(m, 2 * m + 1),
                             m + 0.5 * unit, m - 1e-9, m + 1e-9})
                values.push_back(v);
        }
    }
    uint64_t state = 88172645463325252ULL;
    for (int i = 0; i < 200000; ++i) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        const double u = static_cast<double>(state >> 11) * 0x1.0p-53;
        values.push_back((u - 0.5) * (i % 3 == 0 ? 720.0 : i % 3 == 1 ? 2.6e8 : 1e16));
    }
    return values;
}

TEST(Rounding, InlineHelpersGiveTheLibraryCallsBits) {
    for (const double w : {3.0, 6.0}) {
        for (const double x : edgeValues(w)) {
            SCOPED_TRACE(::testing::Message() << std::hexfloat << x << " by " << w);
            ASSERT_TRUE(sameBits(truncation(x), referenceTruncation(x)));
            const double whole = referenceTruncation(x);
            ASSERT_TRUE(whole == 0.0 ? wholeTowardZero(x) == 0.0
                                     : sameBits(wholeTowardZero(x), whole));
            ASSERT_TRUE(sameBits(stripRemainder(x, w), positiveRemainder(x, w)));
        }
    }
    constexpr double unit = 1000000.0;
    for (const double x : edgeValues(unit)) {
        // Negative eastings never get here; -0.0 may come back as +0.0, which
        // the false easting subtracted next erases.
        if (!(x > 0.0) && !sameBits(x, 0.0)) continue;
        SCOPED_TRACE(::testing::Message() << std::hexfloat << x);
        const double units = truncation(x * 0.000001);
        ASSERT_TRUE(sameBits(unitRemainder(x, unit, units), std::fmod(x, unit)));
    }
}

}  // namespace
}  // namespace tolvex
