// SPDX-License-Identifier: MIT
// Two lanes in the SSE2 registers every x86-64 CPU has (and the 32-bit
// builds, which compile with -msse2).  SSE2 has no rounding instruction:
// floor comes from the 2^52 shift, exactly.
#pragma once

#include <emmintrin.h>

namespace tolvex::simd::sse2 {

struct Real {
    __m128d v;
    Real() = default;
    Real(double x) : v(_mm_set1_pd(x)) {}
    Real(__m128d x) : v(x) {}
};

// All bits set in a lane where the mask holds.
struct Mask {
    __m128d v;
};

inline Real operator+(Real a, Real b) { return _mm_add_pd(a.v, b.v); }
inline Real operator-(Real a, Real b) { return _mm_sub_pd(a.v, b.v); }
inline Real operator*(Real a, Real b) { return _mm_mul_pd(a.v, b.v); }
inline Real operator/(Real a, Real b) { return _mm_div_pd(a.v, b.v); }
// Ordered comparisons: false where either side is NaN, as in C.
inline Mask operator<(Real a, Real b) { return {_mm_cmplt_pd(a.v, b.v)}; }
inline Mask operator<=(Real a, Real b) { return {_mm_cmple_pd(a.v, b.v)}; }
inline Mask operator>(Real a, Real b) { return {_mm_cmpgt_pd(a.v, b.v)}; }
inline Mask operator>=(Real a, Real b) { return {_mm_cmpge_pd(a.v, b.v)}; }
inline Mask operator==(Real a, Real b) { return {_mm_cmpeq_pd(a.v, b.v)}; }
inline Real fabs(Real a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a.v); }
inline Real sqrt(Real a) { return _mm_sqrt_pd(a.v); }

struct Lanes {
    static constexpr unsigned width = 2;
    using Real = sse2::Real;
    using Mask = sse2::Mask;

    static Real load(const double *from) { return _mm_loadu_pd(from); }
    static void storeWhere(Mask mask, double *to, Real value) {
        const int lanes = _mm_movemask_pd(mask.v);
        if (lanes == 3) {
            _mm_storeu_pd(to, value.v);
        } else {
            if (lanes & 1) _mm_storel_pd(to, value.v);
            if (lanes & 2) _mm_storeh_pd(to + 1, value.v);
        }
    }
    static void toArray(Real value, double *to) { _mm_storeu_pd(to, value.v); }

    // Below 2^52 in magnitude, adding and taking away 2^52 rounds |x| to a
    // whole number (to nearest); a result above x is one too large.  From
    // 2^52 on (and for NaN) x is its own floor.
    static Real floor(Real x) {
        const Real magnitude = fabs(x);
        const __m128d sign = _mm_and_pd(x.v, _mm_set1_pd(-0.0));
        const Real rounded = _mm_or_pd(((magnitude + 0x1p52) - 0x1p52).v, sign);
        const Real below = select(rounded > x, rounded - 1.0, rounded);
        return select(magnitude < 0x1p52, below, x);
    }
    static Real select(Mask mask, Real whenTrue, Real whenFalse) {
        return _mm_or_pd(_mm_and_pd(mask.v, whenTrue.v), _mm_andnot_pd(mask.v, whenFalse.v));
    }
    static Mask none() { return {_mm_setzero_pd()}; }
    static Mask both(Mask a, Mask b) { return {_mm_and_pd(a.v, b.v)}; }
    static Mask either(Mask a, Mask b) { return {_mm_or_pd(a.v, b.v)}; }
    static Mask negate(Mask a) {
        return {_mm_xor_pd(a.v, _mm_castsi128_pd(_mm_set1_epi32(-1)))};
    }
    static unsigned bits(Mask mask) { return static_cast<unsigned>(_mm_movemask_pd(mask.v)); }

    // No gather instruction in SSE2: two loads.
    // 2^k for whole k in [-1022, 1023]: k + 1023 + 2^52 holds k + 1023 in
    // its low bits, which a shift moves into the exponent field.
    static Real powerOfTwo(Real k) {
        const __m128d biased = _mm_add_pd(k.v, _mm_set1_pd(1023.0 + 0x1p52));
        return _mm_castsi128_pd(_mm_slli_epi64(_mm_castpd_si128(biased), 52));
    }

    static void gatherFloatPairs(const float *pairs, Real index, Real &first, Real &second) {
        const __m128i whole = _mm_cvttpd_epi32(index.v);
        const float *low = pairs + 2 * _mm_cvtsi128_si32(whole);
        const float *high = pairs + 2 * _mm_cvtsi128_si32(_mm_srli_si128(whole, 4));
        first = _mm_set_pd(high[0], low[0]);
        second = _mm_set_pd(high[1], low[1]);
    }
};

}  // namespace tolvex::simd::sse2
