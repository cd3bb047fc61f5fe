// SPDX-License-Identifier: MIT
// A writer of NTv2 grid-shift files for tests, so that each fixture is built
// in the test that needs it and shows exactly one situation.
//
// It writes the published layout: 16-byte records of an 8-byte key and an
// 8-byte little-endian value; an overview header, then each sub-grid's
// header followed by its node records (latitude shift, longitude shift,
// two accuracies, all 32-bit floats), then an END record.  Bounds, spacing
// and shifts are arc-seconds with longitudes positive WEST.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolvex::testing {

struct Ntv2SubGrid {
    double sLat = 0.0, nLat = 0.0, eLong = 0.0, wLong = 0.0, latInc = 1.0, longInc = 1.0;
    // One entry per node, rows south to north, each row east to west.
    std::vector<float> latShifts, lonShifts;
    // Written as GS_COUNT in place of the number of nodes, for malformed files.
    std::optional<int32_t> gsCount;
    // SUB_NAME (empty: SUB0, SUB1, ... by position) and PARENT, which
    // readers that nest sub-grids (PROJ) go by.
    std::string name = {};
    std::string parent = "NONE";
};

struct Ntv2Grid {
    // The written counts; the padding records lengthen the headers beyond
    // the standard eleven records without changing the counts.
    int32_t numOrec = 11;
    int32_t overviewPadding = 0;
    int32_t numSrec = 11;
    int32_t subGridPadding = 0;
    std::optional<int32_t> numFile;  // default: the number of sub-grids
    std::string numSrecKey = "NUM_SREC";
    // Ellipsoid axes in metres; by default Bessel to GRS80, like BeTA2007.
    double majorFrom = 6377397.155, minorFrom = 6356078.96282;
    double majorTo = 6378137.0, minorTo = 6356752.3141403;
    std::vector<Ntv2SubGrid> subGrids;
};

struct NodeShift {
    float lat;  // arc-seconds
    float lon;  // arc-seconds, positive west
};

// A sub-grid whose nodes lie every latInc from sLat to nLat and every longInc
// from eLong to wLong, each with the shift `shiftAt(row, column)`; row 0 is
// the southern row, column 0 the eastern one.
Ntv2SubGrid regularSubGrid(double sLat, double nLat, double eLong, double wLong, double latInc,
                           double longInc,
                           const std::function<NodeShift(int row, int column)> &shiftAt);

std::vector<unsigned char> ntv2Bytes(const Ntv2Grid &grid);

void writeBytes(const std::string &path, const std::vector<unsigned char> &bytes);
void writeNtv2File(const std::string &path, const Ntv2Grid &grid);

}  // namespace tolvex::testing
