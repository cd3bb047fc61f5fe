// SPDX-License-Identifier: MIT
// The points every benchmark and instruction count transforms, the same for
// the library and for PROJ.
#pragma once

#include <vector>

#include "geodesy/coord_pair.h"

namespace tolvex::bench {

// Gauss-Krueger strip 3 on DHDN90 (easting with the strip number, metres):
// spread over Germany between 7.6 and 10.4 degrees east, 47.4 and 54.6
// north, all inside the BeTA2007 grid and all in UTM zone 32.
std::vector<CoordPair> gaussKruegerStrip3Points();

// Geographic WGS84 (degrees) over Germany, 6 to 15 degrees east and 47.5 to
// 55 north: UTM zones 32 and 33.
std::vector<CoordPair> wgs84Points();

}  // namespace tolvex::bench
