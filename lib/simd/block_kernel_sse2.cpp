// SPDX-License-Identifier: MIT
// The kernel in SSE2, two registers of two lanes: four points at a time.
#include "simd/block_kernel.h"
#include "simd/lanes_doubled.h"
#include "simd/lanes_sse2.h"
#include "simd/level_kernels.h"

namespace tolvex::simd {

void transformBlocksSse2(const LanePlan &plan, std::size_t count, const double *xS,
                         const double *yS, double *xT, double *yT, uint64_t *redo,
                         int16_t *gridUsed) {
    BlockKernel<Doubled<sse2::Lanes>>::run(plan, count, xS, yS, xT, yT, redo, gridUsed);
}

}  // namespace tolvex::simd
