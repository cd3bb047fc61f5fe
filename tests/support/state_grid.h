// SPDX-License-Identifier: MIT
// A synthetic state grid for the tests of chains of grids: DHDN90 (Bessel)
// to ETRS89 (GRS80) over 8 to 9 degrees east and 48.5 to 49.5 north, inside
// BeTA2007, with a child sub-grid (PARENT set, as PROJ nests them) over 8.4
// to 8.6 east and 48.9 to 49.1 north.  Its shifts are a smooth field of
// BeTA2007's size, metres off BeTA2007's own and 0.6 m off between parent
// and child, so a result shows which of them shifted a point.
#pragma once

#include "support/ntv2_writer.h"

namespace tolvex::testing::state {

// Bounds in degrees, east and north positive.
inline constexpr double west = 8.0, east = 9.0, south = 48.5, north = 49.5;
inline constexpr double childWest = 8.4, childEast = 8.6, childSouth = 48.9, childNorth = 49.1;

// The grid with its parent's nodes every `parentSpacing` arc-seconds (the
// default: 441 nodes, held in memory; 12 gives 90601, served from the file)
// and its child's every 45.
Ntv2Grid grid(double parentSpacing = 180.0);

// The field the nodes sample at `longitude`, `latitude` (degrees):
// arc-seconds, longitude shift positive west.
NodeShift shiftAt(double longitude, double latitude, bool child);

}  // namespace tolvex::testing::state
