// SPDX-License-Identifier: MIT
// The kernel in plain double arithmetic, two points at a time.
#include "simd/block_kernel.h"
#include "simd/lanes_doubled.h"
#include "simd/lanes_scalar.h"
#include "simd/level_kernels.h"

namespace tolvex::simd {

void transformBlocksScalar(const LanePlan &plan, std::size_t count, const double *xS,
                           const double *yS, double *xT, double *yT, uint64_t *redo,
                         int16_t *gridUsed) {
    BlockKernel<Doubled<scalar::Lanes>>::run(plan, count, xS, yS, xT, yT, redo, gridUsed);
}

}  // namespace tolvex::simd
