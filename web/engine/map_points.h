// SPDX-License-Identifier: MIT
// Where the points of a file lie, for the page's map: each point line that
// holds two numbers, placed by longitude and latitude on its own datum (no
// datum shift, so points outside the grid are placed too).  Lines are read
// and their columns found as the tool finds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "page_conversion.h"

namespace tolvex::web {

struct MapPoints {
    // The first `limit` places only: a map of more would not be read, and
    // a file of millions of lines would fill the memory.
    std::size_t limit = 0;
    std::vector<float> longitudes, latitudes;  // degrees, east and north positive
    std::vector<uint32_t> lineNumbers;         // from 1
    std::vector<double> lineOffsets;           // byte offset of each point's line in the file
    uint64_t placed = 0;    // point lines with a place, also those beyond the limit
    uint64_t unplaced = 0;  // point lines without a place (no numbers, no columns)
};

// The points of the request's first input file, into `points` (its limit
// set).  False, with `points` as far as it got, when the file cannot be
// read or its columns are never found.
bool mapPoints(const PageRequest &request, MapPoints &points);

}  // namespace tolvex::web
