// SPDX-License-Identifier: MIT
// The quasigeoid's pass in AVX2's four lanes, chosen where the batch path's
// lanes run AVX2 (vertical_grid.cpp).  Written with intrinsics for the
// reasons anomaly_pass_avx512.cpp gives: two 64-bit loads a lane fetch a
// cell's four nodes, a transposition sorts them into the lanes, and the
// arithmetic is anomalyPass()'s in its order, so the bits are the same.
#include <immintrin.h>

#include "vgrid/anomaly_pass.h"

namespace tolvex::vgrid {

std::size_t anomalyPassAvx2(const PassGrid &g, std::size_t count, const double *longitude,
                            const double *latitude, double *zeta) {
    const __m256d west = _mm256_set1_pd(g.west), south = _mm256_set1_pd(g.south);
    const __m256d perLon = _mm256_set1_pd(g.perLonDegree), perLat = _mm256_set1_pd(g.perLatDegree);
    const __m256d lastColumn = _mm256_set1_pd(g.lastColumn), lastRow = _mm256_set1_pd(g.lastRow);
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    const __m256d nan = _mm256_set1_pd(__builtin_nan(""));
    const __m128i columns = _mm_set1_epi32(g.columns);
    const __m128i lastCellColumn = _mm_set1_epi32(g.lastCellColumn);
    const __m128i lastCellRow = _mm_set1_epi32(g.lastCellRow);
    const float *southRow = g.anomalies, *northRow = g.anomalies + g.columns;
    std::size_t i = 0, withoutValue = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256d x =
            _mm256_mul_pd(_mm256_sub_pd(_mm256_loadu_pd(longitude + i), west), perLon);
        const __m256d y =
            _mm256_mul_pd(_mm256_sub_pd(_mm256_loadu_pd(latitude + i), south), perLat);
        // Ordered comparisons: false for NaN.
        const __m256d inside =
            _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(x, zero, _CMP_GE_OQ),
                                        _mm256_cmp_pd(x, lastColumn, _CMP_LE_OQ)),
                          _mm256_and_pd(_mm256_cmp_pd(y, zero, _CMP_GE_OQ),
                                        _mm256_cmp_pd(y, lastRow, _CMP_LE_OQ)));
        const __m256d xc = _mm256_and_pd(inside, x), yc = _mm256_and_pd(inside, y);
        const __m128i column = _mm_min_epi32(_mm256_cvttpd_epi32(xc), lastCellColumn);
        const __m128i row = _mm_min_epi32(_mm256_cvttpd_epi32(yc), lastCellRow);
        const __m256d fx = _mm256_sub_pd(xc, _mm256_cvtepi32_pd(column));
        const __m256d fy = _mm256_sub_pd(yc, _mm256_cvtepi32_pd(row));
        const __m128i sw = _mm_add_epi32(_mm_mullo_epi32(row, columns), column);
        alignas(16) int32_t cell[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(cell), sw);
        // Each lane's four nodes as one 128-bit part: the south-west and
        // south-east floats, then the north-west and north-east.
        auto nodes = [&](int lane) {
            return _mm_castpd_ps(
                _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(
                                 reinterpret_cast<const __m128i *>(southRow + cell[lane]))),
                             reinterpret_cast<const double *>(northRow + cell[lane])));
        };
        __m128 na = nodes(0), nb = nodes(1), nd = nodes(2), ne = nodes(3);
        _MM_TRANSPOSE4_PS(na, nb, nd, ne);
        const __m256d a = _mm256_cvtps_pd(na), b = _mm256_cvtps_pd(nb);
        const __m256d d = _mm256_cvtps_pd(nd), e = _mm256_cvtps_pd(ne);
        const __m256d gx = _mm256_sub_pd(one, fx), gy = _mm256_sub_pd(one, fy);
        __m256d value = _mm256_mul_pd(_mm256_mul_pd(gx, gy), a);
        value = _mm256_add_pd(value, _mm256_mul_pd(_mm256_mul_pd(fx, gy), b));
        value = _mm256_add_pd(value, _mm256_mul_pd(_mm256_mul_pd(gx, fy), d));
        value = _mm256_add_pd(value, _mm256_mul_pd(_mm256_mul_pd(fx, fy), e));
        const __m256d result = _mm256_blendv_pd(nan, value, inside);
        _mm256_storeu_pd(zeta + i, result);
        withoutValue +=
            __builtin_popcount(_mm256_movemask_pd(_mm256_cmp_pd(result, result, _CMP_UNORD_Q)));
    }
    return withoutValue + anomalyPass(g, count - i, longitude + i, latitude + i, zeta + i);
}

}  // namespace tolvex::vgrid
