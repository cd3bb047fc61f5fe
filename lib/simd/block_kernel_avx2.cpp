// SPDX-License-Identifier: MIT
// The kernel in AVX2, two registers of four lanes: eight points at a time.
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
    BlockKernel<Doubled<avx2::Lanes>>::run(plan, count, xS, yS, xT, yT, redo, gridUsed);
}

}  // namespace tolvex::simd
