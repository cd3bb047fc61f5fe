// SPDX-License-Identifier: MIT
// The working coordinate of one transformation.
#pragma once

namespace tolvex {

// x then y: easting and northing in metres, or longitude and latitude in
// decimal degrees (longitude positive east), depending on the stage.
struct CoordPair {
    double x;
    double y;
};

}  // namespace tolvex
