// SPDX-License-Identifier: MIT
// Eight lanes in AVX-512's 512-bit registers, masks in its mask registers.
// Only for the file compiled with -mavx512f (block_kernel_avx512.cpp), and
// run only where the CPU has AVX-512 F.  No fused multiply-add: the
// project compiles with -ffp-contract=off, and no intrinsic here fuses.
//
// The zero-masked forms with every lane set stand where GCC 12's plain
// forms start from an undefined register, which -Werror=uninitialized
// refuses; they compile to the same instructions.
#pragma once

#include <immintrin.h>

namespace tolvex::simd::avx512 {

struct Real {
    __m512d v;
    Real() = default;
    Real(double x) : v(_mm512_set1_pd(x)) {}
    Real(__m512d x) : v(x) {}
};

// Bit j set where lane j's mask holds.
struct Mask {
    __mmask8 m;
};

inline Real operator+(Real a, Real b) { return _mm512_add_pd(a.v, b.v); }
inline Real operator-(Real a, Real b) { return _mm512_sub_pd(a.v, b.v); }
inline Real operator*(Real a, Real b) { return _mm512_mul_pd(a.v, b.v); }
inline Real operator/(Real a, Real b) { return _mm512_div_pd(a.v, b.v); }
// Ordered, quiet comparisons: false where either side is NaN, as in C.
inline Mask operator<(Real a, Real b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_LT_OQ)}; }
inline Mask operator<=(Real a, Real b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_LE_OQ)}; }
inline Mask operator>(Real a, Real b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_GT_OQ)}; }
inline Mask operator>=(Real a, Real b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_GE_OQ)}; }
inline Mask operator==(Real a, Real b) { return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_EQ_OQ)}; }
inline Real fabs(Real a) { return _mm512_abs_pd(a.v); }
inline Real sqrt(Real a) { return _mm512_maskz_sqrt_pd(0xff, a.v); }

struct Lanes {
    static constexpr unsigned width = 8;
    using Real = avx512::Real;
    using Mask = avx512::Mask;

    static Real load(const double *from) { return _mm512_loadu_pd(from); }
    static void storeWhere(Mask mask, double *to, Real value) {
        _mm512_mask_storeu_pd(to, mask.m, value.v);
    }
    static void toArray(Real value, double *to) { _mm512_storeu_pd(to, value.v); }

    static Real floor(Real x) {
        return _mm512_maskz_roundscale_pd(0xff, x.v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    }
    static Real select(Mask mask, Real whenTrue, Real whenFalse) {
        return _mm512_mask_blend_pd(mask.m, whenFalse.v, whenTrue.v);
    }
    static Mask none() { return {0}; }
    static Mask both(Mask a, Mask b) { return {static_cast<__mmask8>(a.m & b.m)}; }
    static Mask either(Mask a, Mask b) { return {static_cast<__mmask8>(a.m | b.m)}; }
    static Mask negate(Mask a) { return {static_cast<__mmask8>(~a.m)}; }
    static unsigned bits(Mask mask) { return mask.m; }

    // 2^k for whole k in [-1022, 1023], exactly.
    // (The form with a zeroing mask: GCC 12 takes the plain one's undefined
    // source for an uninitialised value.)
    static Real powerOfTwo(Real k) {
        return _mm512_maskz_scalef_pd(0xff, _mm512_set1_pd(1.0), k.v);
    }

    // One 64-bit gather fetches each lane's pair; a permutation then puts
    // the eight first halves below the eight second ones.  (Masked forms,
    // as above.)
    static void gatherFloatPairs(const float *pairs, Real index, Real &first, Real &second) {
        const __m256i whole = _mm512_maskz_cvttpd_epi32(0xff, index.v);
        const __m512d both = _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xff, whole, pairs, 8);
        const __m512 apart = _mm512_maskz_permutexvar_ps(
            0xffff, _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15),
            _mm512_castpd_ps(both));
        const __m512d halves = _mm512_castps_pd(apart);
        first = _mm512_maskz_cvtps_pd(0xff, _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xf, halves, 0)));
        second = _mm512_maskz_cvtps_pd(0xff, _mm256_castpd_ps(_mm512_maskz_extractf64x4_pd(0xf, halves, 1)));
    }
};

}  // namespace tolvex::simd::avx512
