// SPDX-License-Identifier: MIT
// The kernel one lane wide, in plain double arithmetic.
#include "simd/block_kernel.h"
#include "simd/lanes_scalar.h"
#include "simd/level_kernels.h"

namespace tolvex::simd {

void transformBlocksScalar(const LanePlan &plan, std::size_t count, const double *xS,
                           const double *yS, double *xT, double *yT, uint64_t *redo) {
    BlockKernel<scalar::Lanes>::run(plan, count, xS, yS, xT, yT, redo);
}

}  // namespace tolvex::simd
