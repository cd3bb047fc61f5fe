// The datum stage: DHDN90 <-> ETRS89 with the shifts of the loaded grid.
#pragma once

#include <cstdint>

#include "frame/error_code.h"
#include "geodesy/coord_pair.h"

namespace tolvex {

class GridFile;

// Set-up: checks both reference systems (error 9), that a grid is loaded
// (error 23) and that its ellipsoids fit them (error 25); sets the direction.
ErrorCode setUpDatumShift(const GridFile &grid, uint16_t refSysS, uint16_t refSysT,
                          bool &shiftForward);

// Shifts `point` (longitude, latitude, degrees) in place.
ErrorCode shiftDatum(GridFile &grid, bool shiftForward, CoordPair &point);

}  // namespace tolvex
