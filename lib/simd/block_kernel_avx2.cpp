// SPDX-License-Identifier: MIT
// The kernel in AVX2, four registers of four lanes: sixteen points at a
// time.  The exact projection's chains of dependent operations (sine and
// cosine, arctangent, Newton step) are long enough that two more
// independent registers fill the CPU's gaps: 1.11 times as fast as with
// two (on the CPU of docs/performance.md's figures; SSE2 gains nothing
// from it).
// Compiled with -mavx2 (nothing else of the library is); reached only
// where the CPU has AVX2.
#include "simd/block_kernel.h"
#include "simd/lanes_doubled.h"
#include "simd/lanes_avx2.h"
#include "simd/level_kernels.h"

namespace tolvex::simd {

void transformBlocksAvx2(const LanePlan &plan, std::size_t count, const double *xS,
                         const double *yS, double *xT, double *yT, uint64_t *redo,
                         int16_t *gridUsed) {
    BlockKernel<Doubled<Doubled<avx2::Lanes>>>::run(plan, count, xS, yS, xT, yT, redo, gridUsed);
}

}  // namespace tolvex::simd
