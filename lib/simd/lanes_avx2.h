// SPDX-License-Identifier: MIT
// Four lanes in AVX2's 256-bit registers.  Only for the file compiled with
// -mavx2 (block_kernel_avx2.cpp), and run only where the CPU has AVX2.
// No fused multiply-add: that file is compiled without -mfma, and the
// project with -ffp-contract=off.
#pragma once

#include <immintrin.h>

namespace tolvex::simd::avx2 {

struct Real {
    __m256d v;
    Real() = default;
    Real(double x) : v(_mm256_set1_pd(x)) {}
    Real(__m256d x) : v(x) {}
};

// All bits set in a lane where the mask holds.
struct Mask {
    __m256d v;
};

inline Real operator+(Real a, Real b) { return _mm256_add_pd(a.v, b.v); }
inline Real operator-(Real a, Real b) { return _mm256_sub_pd(a.v, b.v); }
inline Real operator*(Real a, Real b) { return _mm256_mul_pd(a.v, b.v); }
inline Real operator/(Real a, Real b) { return _mm256_div_pd(a.v, b.v); }
// Ordered, quiet comparisons: false where either side is NaN, as in C.
inline Mask operator<(Real a, Real b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ)}; }
inline Mask operator<=(Real a, Real b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LE_OQ)}; }
inline Mask operator>(Real a, Real b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GT_OQ)}; }
inline Mask operator>=(Real a, Real b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GE_OQ)}; }
inline Mask operator==(Real a, Real b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_EQ_OQ)}; }
inline Real fabs(Real a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a.v); }
inline Real sqrt(Real a) { return _mm256_sqrt_pd(a.v); }

struct Lanes {
    static constexpr unsigned width = 4;
    using Real = avx2::Real;
    using Mask = avx2::Mask;

    static Real load(const double *from) { return _mm256_loadu_pd(from); }
    static void storeWhere(Mask mask, double *to, Real value) {
        if (_mm256_movemask_pd(mask.v) == 15)
            _mm256_storeu_pd(to, value.v);
        else
            _mm256_maskstore_pd(to, _mm256_castpd_si256(mask.v), value.v);
    }
    static void toArray(Real value, double *to) { _mm256_storeu_pd(to, value.v); }

    static Real floor(Real x) { return _mm256_floor_pd(x.v); }
    static Real select(Mask mask, Real whenTrue, Real whenFalse) {
        return _mm256_blendv_pd(whenFalse.v, whenTrue.v, mask.v);
    }
    static Mask none() { return {_mm256_setzero_pd()}; }
    static Mask both(Mask a, Mask b) { return {_mm256_and_pd(a.v, b.v)}; }
    static Mask either(Mask a, Mask b) { return {_mm256_or_pd(a.v, b.v)}; }
    static Mask negate(Mask a) {
        return {_mm256_xor_pd(a.v, _mm256_castsi256_pd(_mm256_set1_epi32(-1)))};
    }
    static unsigned bits(Mask mask) { return static_cast<unsigned>(_mm256_movemask_pd(mask.v)); }

    // 2^k for whole k in [-1022, 1023]: k + 1023 + 2^52 holds k + 1023 in
    // its low bits, which a shift moves into the exponent field.
    static Real powerOfTwo(Real k) {
        const __m256d biased = _mm256_add_pd(k.v, _mm256_set1_pd(1023.0 + 0x1p52));
        return _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(biased), 52));
    }

    // One 64-bit gather fetches each lane's pair; a permutation then puts
    // the four first halves below the four second ones.  (The masked form:
    // GCC 12 takes the plain one's undefined source for an uninitialised
    // value.)
    static void gatherFloatPairs(const float *pairs, Real index, Real &first, Real &second) {
        const __m256d both = _mm256_mask_i32gather_pd(
            _mm256_setzero_pd(), reinterpret_cast<const double *>(pairs),
            _mm256_cvttpd_epi32(index.v), _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8);
        const __m256 apart = _mm256_permutevar8x32_ps(_mm256_castpd_ps(both),
                                                      _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
        first = _mm256_cvtps_pd(_mm256_castps256_ps128(apart));
        second = _mm256_cvtps_pd(_mm256_extractf128_ps(apart, 1));
    }
};

}  // namespace tolvex::simd::avx2
