// SPDX-License-Identifier: MIT
// The quasigeoid's pass in AVX-512's eight lanes, chosen where the batch
// path's lanes run AVX-512 (vertical_grid.cpp).  Written with intrinsics:
// the compiler read anomalyPass()'s nodes one float at a time into the
// lanes, which cost as much as the rest of the pass.  A cell's western and
// eastern node lie side by side, so two 64-bit loads fetch a lane's four
// nodes, and two permutations sort them into the lanes; on AMD's cores
// this beats two 64-bit gathers a cell.  Each step of the arithmetic is
// anomalyPass()'s, in its order, so the bits are the same.
// GCC 12 takes the undefined upper lanes its AVX-512 intrinsics start from
// for uninitialised values.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include "vgrid/anomaly_pass.h"

namespace tolvex::vgrid {

std::size_t anomalyPassAvx512(const PassGrid &g, std::size_t count, const double *longitude,
                              const double *latitude, double *zeta) {
    const __m512d west = _mm512_set1_pd(g.west), south = _mm512_set1_pd(g.south);
    const __m512d perLon = _mm512_set1_pd(g.perLonDegree), perLat = _mm512_set1_pd(g.perLatDegree);
    const __m512d lastColumn = _mm512_set1_pd(g.lastColumn), lastRow = _mm512_set1_pd(g.lastRow);
    const __m512d zero = _mm512_setzero_pd(), one = _mm512_set1_pd(1.0);
    const __m512d nan = _mm512_set1_pd(__builtin_nan(""));
    const __m256i columns = _mm256_set1_epi32(g.columns);
    const __m256i lastCellColumn = _mm256_set1_epi32(g.lastCellColumn);
    const __m256i lastCellRow = _mm256_set1_epi32(g.lastCellRow);
    const float *southRow = g.anomalies, *northRow = g.anomalies + g.columns;
    // Lane k's nodes sit at 4k .. 4k + 3 of low (k < 4) or of high.
    const __m512i southOrder =
        _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
    const __m512i northOrder =
        _mm512_setr_epi32(2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31);
    std::size_t i = 0, withoutValue = 0;
    for (; i + 8 <= count; i += 8) {
        const __m512d x =
            _mm512_mul_pd(_mm512_sub_pd(_mm512_loadu_pd(longitude + i), west), perLon);
        const __m512d y =
            _mm512_mul_pd(_mm512_sub_pd(_mm512_loadu_pd(latitude + i), south), perLat);
        // Ordered comparisons: false for NaN.
        const __mmask8 inside = _mm512_cmp_pd_mask(x, zero, _CMP_GE_OQ) &
                                _mm512_cmp_pd_mask(x, lastColumn, _CMP_LE_OQ) &
                                _mm512_cmp_pd_mask(y, zero, _CMP_GE_OQ) &
                                _mm512_cmp_pd_mask(y, lastRow, _CMP_LE_OQ);
        const __m512d xc = _mm512_maskz_mov_pd(inside, x), yc = _mm512_maskz_mov_pd(inside, y);
        const __m256i column = _mm256_min_epi32(_mm512_cvttpd_epi32(xc), lastCellColumn);
        const __m256i row = _mm256_min_epi32(_mm512_cvttpd_epi32(yc), lastCellRow);
        const __m512d fx = _mm512_sub_pd(xc, _mm512_cvtepi32_pd(column));
        const __m512d fy = _mm512_sub_pd(yc, _mm512_cvtepi32_pd(row));
        const __m256i sw = _mm256_add_epi32(_mm256_mullo_epi32(row, columns), column);
        alignas(32) int32_t cell[8];
        _mm256_store_si256(reinterpret_cast<__m256i *>(cell), sw);
        // Each lane's four nodes as one 128-bit part: the south-west and
        // south-east floats, then the north-west and north-east.
        auto nodes = [&](int lane) {
            return _mm_castpd_ps(
                _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(
                                 reinterpret_cast<const __m128i *>(southRow + cell[lane]))),
                             reinterpret_cast<const double *>(northRow + cell[lane])));
        };
        __m512 low = _mm512_castps128_ps512(nodes(0)), high = _mm512_castps128_ps512(nodes(4));
        low = _mm512_insertf32x4(low, nodes(1), 1);
        high = _mm512_insertf32x4(high, nodes(5), 1);
        low = _mm512_insertf32x4(low, nodes(2), 2);
        high = _mm512_insertf32x4(high, nodes(6), 2);
        low = _mm512_insertf32x4(low, nodes(3), 3);
        high = _mm512_insertf32x4(high, nodes(7), 3);
        const __m512 southNodes = _mm512_permutex2var_ps(low, southOrder, high);
        const __m512 northNodes = _mm512_permutex2var_ps(low, northOrder, high);
        const __m512d a = _mm512_cvtps_pd(_mm512_castps512_ps256(southNodes));
        const __m512d b = _mm512_cvtps_pd(
            _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(southNodes), 1)));
        const __m512d d = _mm512_cvtps_pd(_mm512_castps512_ps256(northNodes));
        const __m512d e = _mm512_cvtps_pd(
            _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(northNodes), 1)));
        const __m512d gx = _mm512_sub_pd(one, fx), gy = _mm512_sub_pd(one, fy);
        __m512d value = _mm512_mul_pd(_mm512_mul_pd(gx, gy), a);
        value = _mm512_add_pd(value, _mm512_mul_pd(_mm512_mul_pd(fx, gy), b));
        value = _mm512_add_pd(value, _mm512_mul_pd(_mm512_mul_pd(gx, fy), d));
        value = _mm512_add_pd(value, _mm512_mul_pd(_mm512_mul_pd(fx, fy), e));
        _mm512_storeu_pd(zeta + i, _mm512_mask_blend_pd(inside, nan, value));
        const __mmask8 valued = inside & _mm512_cmp_pd_mask(value, value, _CMP_ORD_Q);
        withoutValue += 8 - __builtin_popcount(valued);
    }
    return withoutValue + anomalyPass(g, count - i, longitude + i, latitude + i, zeta + i);
}

}  // namespace tolvex::vgrid
