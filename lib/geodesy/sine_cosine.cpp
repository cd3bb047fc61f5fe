// SPDX-License-Identifier: MIT
#include "geodesy/sine_cosine.h"

namespace tolvex {

// Feeds wide angles to the shared kernel; self-subtraction first turns infinities into NaN.
SineCosine<double> sineCosineOfWideAngle(double angle) {
    if (!std::isfinite(angle)) return {angle - angle, angle - angle};
    return sineCosineOfReduced(reduceWideAngle(angle));
}

}  // namespace tolvex
