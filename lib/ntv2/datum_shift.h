// SPDX-License-Identifier: MIT
// The datum stage of the pipeline: DHDN90 (162, Bessel) <-> ETRS89 (163,
// GRS80) with the shifts of the loaded grid.  From the lower to the higher
// system number the grid's shifts are applied once; the other way they are
// inverted by a fixed four-step iteration.
#pragma once

#include <cstdint>

#include "frame/error_code.h"
#include "geodesy/coord_pair.h"

namespace tolvex {

class GridFile;

// Set-up, run when the parameter cache asks for it: checks both reference
// systems (invalidReferenceSystem, 9), sets `shiftForward` (source number
// lower than target number), checks that a grid is loaded
// (gridNotInitialised, 23) and that its ellipsoids fit the two systems
// (gridMismatch, 25).  Returns ErrorCode::none when the stage may run.
ErrorCode setUpDatumShift(const GridFile &grid, uint16_t refSysS, uint16_t refSysT,
                          bool &shiftForward);

// Per point: shifts `point` (x longitude, y latitude, decimal degrees) in
// place in the direction the set-up chose.  Returns none, or 20, 23 or 24
// as GridFile::shiftPoint says, with `point` untouched.
ErrorCode shiftDatum(GridFile &grid, bool shiftForward, CoordPair &point);

}  // namespace tolvex
