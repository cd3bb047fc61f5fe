// SPDX-License-Identifier: MIT
#include "ntv2/datum_shift.h"

#include "geodesy/reference_systems.h"
#include "ntv2/grid_file.h"

namespace tolvex {

ErrorCode setUpDatumShift(const GridFile &grid, uint16_t refSysS, uint16_t refSysT,
                          bool &shiftForward) {
    Ellipsoid source{}, target{};
    if (!ellipsoidOf(refSysS, source) || !ellipsoidOf(refSysT, target))
        return ErrorCode::invalidReferenceSystem;
    shiftForward = refSysS < refSysT;
    if (grid.subGridCount() == 0) return ErrorCode::gridNotInitialised;
    return grid.checkEllipsoids(source, target, shiftForward);
}

ErrorCode shiftDatum(GridFile &grid, bool shiftForward, CoordPair &point) {
    return grid.shiftPoint(point, shiftForward);
}

}  // namespace tolvex
