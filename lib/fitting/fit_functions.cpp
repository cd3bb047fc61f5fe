// SPDX-License-Identifier: MIT
#include "fitting/fit_functions.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "geodesy/elementary_functions.h"

namespace tolvex::fitting {

double angleOf(double y, double x) {
    using namespace elementary;
    if (x == 0.0 && y == 0.0) return 0.0;
    // The arctangent of the smaller over the larger component, |q| <= 1,
    // then the quadrant: pi and pi/2 in two parts, the small one added first.
    if (std::fabs(y) <= std::fabs(x)) {
        const double angle = arctangent(y / x);
        if (x > 0.0) return angle;
        return y >= 0.0 ? (angle + 2.0 * halfPiSecond) + 2.0 * halfPiFirst
                        : (angle - 2.0 * halfPiSecond) - 2.0 * halfPiFirst;
    }
    const double angle = arctangent(x / y);
    return y > 0.0 ? (halfPiSecond - angle) + halfPiFirst : (-halfPiSecond - angle) - halfPiFirst;
}

double logarithm(double x) {
    using namespace elementary;
    if (!(x > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    if (x == std::numeric_limits<double>::infinity()) return x;
    int exponent = 0;
    if (x < std::numeric_limits<double>::min()) {  // subnormal: made normal first
        x *= 0x1p54;
        exponent = -54;
    }
    // x = m 2^e with m in [sqrt(1/2), sqrt(2)): ln x = e ln 2 + 2 atanh(s),
    // s = (m - 1) / (m + 1) within +-0.172, inside the series' domain.
    const auto bits = std::bit_cast<uint64_t>(x);
    exponent += static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    double mantissa = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    if (mantissa > 0x1.6a09e667f3bcdp+0) {
        mantissa *= 0.5;
        ++exponent;
    }
    const double s = (mantissa - 1.0) / (mantissa + 1.0);
    const double e = static_cast<double>(exponent);
    // e ln2First is exact for |e| below 2^11.
    return e * ln2First + (e * ln2Second + 2.0 * hyperbolicArctangent(s));
}

}  // namespace tolvex::fitting
