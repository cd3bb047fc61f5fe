// SPDX-License-Identifier: MIT
// The kernel in AVX-512, two registers of eight lanes: sixteen points at a
// time.  Compiled with -mavx512f (nothing else of the library is); reached
// only where the CPU has AVX-512 F.
#include "simd/block_kernel.h"
#include "simd/lanes_doubled.h"
#include "simd/lanes_avx512.h"
#include "simd/level_kernels.h"

namespace tolvex::simd {

void transformBlocksAvx512(const LanePlan &plan, std::size_t count, const double *xS,
                           const double *yS, double *xT, double *yT, uint64_t *redo,
                         int16_t *gridUsed) {
    BlockKernel<Doubled<avx512::Lanes>>::run(plan, count, xS, yS, xT, yT, redo, gridUsed);
}

}  // namespace tolvex::simd
