// SPDX-License-Identifier: MIT
// Shared pieces of the grid tests: a fixture with a fresh library and a
// scratch directory, geographic datum shifts through coordtransbeta with the
// error each recorded, and the synthetic grids several tests use.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "frame/library_state.h"
#include "ntv2/grid_file.h"
#include "support/fresh_library.h"
#include "support/ntv2_writer.h"
#include "support/scratch_directory.h"
#include "tolvex.h"

namespace tolvex::testing {

inline constexpr uint16_t geographic = 6;
inline constexpr uint16_t dhdn90 = 162;
inline constexpr uint16_t etrs89 = 163;

// Arc-seconds per degree; grid bounds below are given in degrees east and
// turned into the file's arc-seconds positive west.
inline constexpr double arcSeconds = 3600.0;

struct ShiftResult {
    int32_t ok;
    double longitude, latitude;  // decimal degrees
    uint16_t error;              // the error recorded by the call; 0 none
};

inline std::ostream &operator<<(std::ostream &out, const ShiftResult &r) {
    return out << "{ok " << r.ok << ", " << r.longitude << ", " << r.latitude << ", error "
               << r.error << "}";
}

// Longitude and latitude (degrees) from `from` to `to`, both geographic.
// Clears the recorded error first, so `error` belongs to this call.
inline ShiftResult shiftGeographic(double longitude, double latitude, uint16_t from, uint16_t to) {
    libraryState.lastError = 0;
    ShiftResult r{};
    r.ok = coordtransbeta(longitude, latitude, geographic, from, 0, 0, &r.longitude, &r.latitude,
                          geographic, to, 0, 0);
    r.error = libraryState.lastError;
    return r;
}

inline ShiftResult toEtrs89(double longitude, double latitude) {
    return shiftGeographic(longitude, latitude, dhdn90, etrs89);
}

inline ShiftResult toDhdn90(double longitude, double latitude) {
    return shiftGeographic(longitude, latitude, etrs89, dhdn90);
}

// The error setntvbinaryfile recorded, or 0 when it loaded.
inline uint16_t loadGrid(const std::string &path) {
    libraryState.lastError = 0;
    if (setntvbinaryfile(path.c_str()) == 1) return 0;
    return libraryState.lastError != 0 ? libraryState.lastError : 0xFFFF;  // failed silently
}

inline bool gridOnFile() {
    return frameGrid() != nullptr && frameGrid()->nodesOnFile();
}

// Shifts that vary from node to node without any pattern the interpolation
// could hide a wrong index behind: a fixed pseudo-random sequence, a few
// arc-seconds in size.
inline NodeShift scatteredShift(int row, int column) {
    uint32_t state = static_cast<uint32_t>(row) * 2654435761u ^ static_cast<uint32_t>(column) * 40503u;
    state ^= state >> 13;
    state *= 1274126177u;
    const float lat = static_cast<float>(state & 0xFFFF) / 8192.0f + 1.0f;  // 1 to 9 arc-seconds
    const float lon = static_cast<float>(state >> 16) / 16384.0f - 2.0f;   // -2 to 2 arc-seconds
    return {lat, lon};
}

// A sub-grid over `eastDeg`..`westDeg` degrees east (east > west, NTv2
// counts longitude westwards) and `southDeg`..`northDeg` north.
inline Ntv2SubGrid subGridDegrees(double southDeg, double northDeg, double eastDeg, double westDeg,
                                  double spacingDeg, NodeShift (*shiftAt)(int, int)) {
    return regularSubGrid(southDeg * arcSeconds, northDeg * arcSeconds, -eastDeg * arcSeconds,
                          -westDeg * arcSeconds, spacingDeg * arcSeconds, spacingDeg * arcSeconds,
                          shiftAt);
}

// 3 x 3 nodes over 10 to 11 degrees east, 50 to 51 north: a grid held in memory.
inline Ntv2Grid smallGrid() {
    Ntv2Grid grid;
    grid.subGrids.push_back(subGridDegrees(50.0, 51.0, 11.0, 10.0, 0.5, scatteredShift));
    return grid;
}

// Exactly 64000 nodes (200 rows of 320, every 10 arc-seconds) from
// 9.67 to 10.56 degrees east and 50 to 50.55 north: the most held in memory.
inline Ntv2Grid grid64000() {
    Ntv2Grid grid;
    grid.subGrids.push_back(
        regularSubGrid(180000.0, 181990.0, -38000.0, -34810.0, 10.0, 10.0, scatteredShift));
    return grid;
}

// The same grid after a first sub-grid of one node that contains no point
// (its bounds coincide): 64001 nodes, served from the file.
inline Ntv2Grid grid64001() {
    Ntv2Grid grid = grid64000();
    grid.subGrids.insert(grid.subGrids.begin(),
                         regularSubGrid(0.0, 0.0, 0.0, 0.0, 1.0, 1.0, scatteredShift));
    return grid;
}

// A point inside every grid above.
inline constexpr double testLongitude = 10.1;
inline constexpr double testLatitude = 50.25;

class GridTest : public FreshLibrary {
protected:
    // Writes `grid` under `name` in the scratch directory and loads it.
    uint16_t load(const Ntv2Grid &grid, const std::string &name = "grid.gsb") {
        const std::string path = scratch.file(name);
        writeNtv2File(path, grid);
        return loadGrid(path);
    }

    ScratchDirectory scratch;
};

}  // namespace tolvex::testing
