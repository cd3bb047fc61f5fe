// SPDX-License-Identifier: MIT
// BlockKernel (block_kernel.h) instantiated once per level, each in its own
// file compiled for its own instruction set.  Only dispatch.cpp calls them,
// and only at a level that this build has and the CPU runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simd/lane_plan.h"

namespace tolvex::simd {

#define TOLVEX_LEVEL_KERNEL(name)                                                              \
    void name(const LanePlan &plan, std::size_t count, const double *xS, const double *yS,   \
              double *xT, double *yT, uint64_t *redo, int16_t *gridUsed)
TOLVEX_LEVEL_KERNEL(transformBlocksScalar);
TOLVEX_LEVEL_KERNEL(transformBlocksSse2);
TOLVEX_LEVEL_KERNEL(transformBlocksAvx2);
TOLVEX_LEVEL_KERNEL(transformBlocksAvx512);
#undef TOLVEX_LEVEL_KERNEL

}  // namespace tolvex::simd
