// SPDX-License-Identifier: MIT
#include "simd/lane_plan.h"

namespace tolvex {

void appendLaneSubGrids(const ShiftGrid &grid, int16_t gridIndex,
                        std::vector<LaneSubGrid> &subGrids) {
    for (uint32_t k = grid.subGridCount(); k-- > 0;) {
        const SubGridNodes &nodes = grid.subGridNodes(k);
        subGrids.push_back({grid.subGridHeader(k), static_cast<double>(nodes.nodesPerRow),
                            static_cast<double>(nodes.nodeCount),
                            static_cast<double>(nodes.rowCount), grid.latShifts(k),
                            grid.lonShifts(k), grid.pairedShifts(k), grid.nodeCache(), nodes.firstNodeOffset,
                            gridIndex});
    }
}

}  // namespace tolvex
