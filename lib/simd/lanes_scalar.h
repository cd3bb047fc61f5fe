// SPDX-License-Identifier: MIT
// One lane: plain doubles, for CPUs without vector units the kernel knows
// and as the plainest reading of the generic kernel (the scalar level runs
// two side by side, lanes_doubled.h).  Every lane type has the same members
// (see block_kernel.h); this one is also what a vector type must agree
// with, lane by lane.
#pragma once

#include <cmath>

#include "geodesy/one_lane.h"

namespace tolvex::simd::scalar {

struct Lanes {
    static constexpr unsigned width = 1;
    using Real = double;
    using Mask = bool;

    static Real load(const double *from) { return *from; }
    // Stores `value` where `mask` holds; the other places keep their bytes.
    static void storeWhere(Mask mask, double *to, Real value) {
        if (mask) *to = value;
    }
    static void toArray(Real value, double *to) { *to = value; }

    static Real floor(Real x) { return std::floor(x); }
    static Real select(Mask mask, Real whenTrue, Real whenFalse) {
        return mask ? whenTrue : whenFalse;
    }
    static Mask none() { return false; }
    static Mask both(Mask a, Mask b) { return a && b; }
    static Mask either(Mask a, Mask b) { return a || b; }
    static Mask negate(Mask a) { return !a; }
    // Bit j set where lane j's mask holds.
    static unsigned bits(Mask mask) { return mask ? 1u : 0u; }

    static Real powerOfTwo(Real k) { return OneLane::powerOfTwo(k); }

    // pairs[2 index] and pairs[2 index + 1] widened, for lanes whose index
    // is a whole number in [0, 2^31) (callers zero the indices of lanes
    // they have dropped).
    static void gatherFloatPairs(const float *pairs, Real index, Real &first, Real &second) {
        const float *pair = pairs + 2 * static_cast<long>(index);
        first = pair[0];
        second = pair[1];
    }
};

}  // namespace tolvex::simd::scalar
