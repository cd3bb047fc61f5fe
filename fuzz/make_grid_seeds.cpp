// SPDX-License-Identifier: MIT
// Writes the fuzzer's seed corpus into the directory named by its argument:
// small well-formed grids built with the test suite's NTv2 writer, each
// behind the fuzzer's option byte.
#include <cstdio>
#include <string>
#include <vector>

#include "support/ntv2_writer.h"

using namespace tolvex::testing;

namespace {

NodeShift scattered(int row, int column) {
    return {static_cast<float>((row * 7 + column * 3) % 11) * 0.5f,
            static_cast<float>((row * 5 + column) % 7) * -0.25f};
}

void writeSeed(const std::string &directory, const std::string &name, unsigned char options,
               const Ntv2Grid &grid) {
    std::vector<unsigned char> bytes{options};
    const std::vector<unsigned char> file = ntv2Bytes(grid);
    bytes.insert(bytes.end(), file.begin(), file.end());
    writeBytes(directory + "/" + name, bytes);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-directory\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];

    // 3 x 3 nodes over 10 to 11 degrees east, 50 to 51 north.
    Ntv2Grid small;
    small.subGrids.push_back(regularSubGrid(180000.0, 183600.0, -39600.0, -36000.0, 1800.0, 1800.0, scattered));
    writeSeed(directory, "small", 0, small);
    writeSeed(directory, "small-after-earlier", 2, small);

    // Two overlapping sub-grids, the later one nested in the first.
    Ntv2Grid nested = small;
    nested.subGrids.push_back(regularSubGrid(180000.0, 181800.0, -37800.0, -36000.0, 900.0, 900.0, scattered));
    writeSeed(directory, "nested", 0, nested);

    // Longer headers than the standard eleven records.
    Ntv2Grid padded = nested;
    padded.numOrec = 12, padded.overviewPadding = 1, padded.numSrec = 13, padded.subGridPadding = 2;
    writeSeed(directory, "padded", 2, padded);

    // No sub-grids.
    writeSeed(directory, "empty", 0, Ntv2Grid{});

    // A header asking for 201 x 320 = 64320 nodes, which the option byte
    // appends as zeros: served from the file.
    Ntv2Grid large;
    Ntv2SubGrid header = regularSubGrid(180000.0, 182000.0, -38000.0, -34810.0, 10.0, 10.0, scattered);
    header.latShifts.clear();
    header.lonShifts.clear();
    header.gsCount = 201 * 320;
    large.subGrids.push_back(header);
    writeSeed(directory, "on-file", 1, large);
    writeSeed(directory, "on-file-after-earlier", 3, large);

    // Each check of a header, one flip away from passing or failing it.
    Ntv2Grid countOff = small;
    countOff.subGrids[0].gsCount = 10;  // one more than 3 x 3
    writeSeed(directory, "gs-count-off-by-one", 0, countOff);
    Ntv2Grid srecOff = small;
    srecOff.numSrec = 12;  // skips the first node record
    writeSeed(directory, "num-srec-one-too-large", 0, srecOff);
    Ntv2Grid orecOff = nested;
    orecOff.numOrec = 12;  // sub-grid keys one record off
    writeSeed(directory, "num-orec-one-too-large", 0, orecOff);
    Ntv2Grid extremeShift = small;
    extremeShift.subGrids[0].latShifts[4] = 1e5f;   // the largest accepted
    extremeShift.subGrids[0].lonShifts[4] = -3.4e38f;  // refused
    writeSeed(directory, "extreme-shift", 0, extremeShift);
    Ntv2Grid edgeShift = small;
    edgeShift.subGrids[0].latShifts[4] = -1e5f;
    writeSeed(directory, "edge-shift", 2, edgeShift);
    Ntv2Grid offStep = small;
    offStep.subGrids[0].nLat += 1e-7;  // round-off in the bounds: still 3 rows
    writeSeed(directory, "bounds-off-whole-steps", 0, offStep);
    std::vector<unsigned char> renamed = ntv2Bytes(nested);
    renamed[176 + 160 + 7] = 'X';  // "GS_COUNX"
    renamed.insert(renamed.begin(), 0);
    writeBytes(directory + "/sub-grid-key-misspelt", renamed);

    // Grid at the equator and Greenwich, reaching into the western hemisphere.
    Ntv2Grid origin;
    origin.subGrids.push_back(regularSubGrid(-3600.0, 3600.0, -3600.0, 3600.0, 3600.0, 3600.0, scattered));
    writeSeed(directory, "origin", 0, origin);
    return 0;
}
