// SPDX-License-Identifier: MIT
// The kernel two lanes wide, in SSE2.
#include "simd/block_kernel.h"
#include "simd/lanes_sse2.h"
#include "simd/level_kernels.h"

namespace tolvex::simd {

void transformBlocksSse2(const LanePlan &plan, std::size_t count, const double *xS,
                         const double *yS, double *xT, double *yT, uint64_t *redo) {
    BlockKernel<sse2::Lanes>::run(plan, count, xS, yS, xT, yT, redo);
}

}  // namespace tolvex::simd
