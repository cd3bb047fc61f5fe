// SPDX-License-Identifier: MIT
// The angles at which our sine and cosine are checked, radians, the same
// doubles in every build: the accuracy test measures them against MPFR in
// the 64-bit Linux build, and every build must give the same bits on them.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "geodesy/angle_reduction.h"

namespace tolvex::testing {

// The nearest a double comes to a multiple of pi/2: 6381956970095103 *
// 2^797 lies 4.7e-19 (2^-60.9) from one.
inline constexpr double hardestWideAngle = 0x1.6ac5b262ca1ffp+849;

// Edge cases (zeros, the smallest and largest doubles, where the tiny-angle
// terms vanish, the quadrant boundaries, both sides of the change from the
// near to the wide reduction); 2^18 angles evenly over [-2, 2], every
// latitude with a margin; 2^16 over the near reduction's whole range; the
// doubles within 3 places of k pi/2 for k = 1..2608, every quadrant the
// near reduction sees, where the remainder loses most of its bits; 2^15
// doubles drawn evenly over all exponents, the wide reduction's share.  Each
// with both signs where the sign is drawn.
inline std::vector<double> angleSamples() {
    std::vector<double> angles = {
        0.0, DBL_TRUE_MIN, DBL_MIN, 0x1p-27, 0x1p-26, 0x1.8p-26, 1e-8, 0.5, 1.0,
        0x1.921fb54442d18p-1, 0x1.921fb54442d19p-1, 0x1.921fb54442d17p-1,  // pi/4
        0x1.921fb54442d18p+0, 0x1.921fb54442d19p+0,                        // pi/2
        0x1.2d97c7f3321d2p+1, 0x1.2d97c7f3321d3p+1,                        // 3 pi/4
        0x1.921fb54442d18p+1, 2.0, 16.0, 1.75e6,
        std::nextafter(nearAngleLimit, 0.0), nearAngleLimit,
        std::nextafter(nearAngleLimit, DBL_MAX), 0x1p51, 0x1p52, 0x1p53, 0x1p1023, DBL_MAX,
        hardestWideAngle, std::nextafter(hardestWideAngle, 0.0),
        std::nextafter(hardestWideAngle, DBL_MAX),
    };
    const std::size_t edgeCount = angles.size();
    for (std::size_t i = 0; i < edgeCount; ++i) angles.push_back(-angles[i]);

    uint64_t state = 0x2545f4914f6cdd1dULL;
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state;
    };
    auto unit = [&next] { return static_cast<double>(next() >> 11) * 0x1.0p-53; };
    for (int i = 0; i < (1 << 18); ++i) angles.push_back(-2.0 + 4.0 * unit());
    for (int i = 0; i < (1 << 16); ++i)
        angles.push_back(nearAngleLimit * (2.0 * unit() - 1.0));
    for (int k = 1; 1.5707963267948966 * k < nearAngleLimit; ++k) {
        const double nearest = 0x1.921fb54442d18p+0 * k;  // within a place of k pi/2
        for (double sign : {1.0, -1.0}) {
            double below = sign * nearest, above = sign * nearest;
            angles.push_back(below);
            for (int step = 0; step < 3; ++step) {
                below = std::nextafter(below, -DBL_MAX);
                above = std::nextafter(above, DBL_MAX);
                angles.push_back(below);
                angles.push_back(above);
            }
        }
    }
    for (int i = 0; i < (1 << 15); ++i) {
        // Any sign, any exponent field but the one of NaN and infinity.
        uint64_t bits = next();
        const uint64_t exponentField = (bits >> 52) & 0x7ff;
        if (exponentField == 0x7ff) bits ^= uint64_t{1} << 52;
        double angle;
        std::memcpy(&angle, &bits, sizeof angle);
        angles.push_back(angle);
    }
    return angles;
}

}  // namespace tolvex::testing
