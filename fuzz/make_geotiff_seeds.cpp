// SPDX-License-Identifier: MIT
// Writes the GeoTIFF fuzzer's seed corpus into the directory named by its
// argument: small well-formed GeoTIFF grids in the layouts the reader takes,
// built with the test suite's GeoTIFF writer.
#include <tiffio.h>

#include <cstdio>
#include <string>

#include "support/geotiff_writer.h"
#include "support/ntv2_writer.h"

using namespace tolvex::testing;

namespace {

NodeShift scattered(int row, int column) {
    return {static_cast<float>((row * 7 + column * 3) % 11) * 0.5f,
            static_cast<float>((row * 5 + column) % 7) * -0.25f};
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-directory\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    // 5 x 5 nodes over 10 to 11 degrees east, 50 to 51 north, and a child.
    Ntv2Grid grid;
    grid.subGrids.push_back(regularSubGrid(180000.0, 183600.0, -39600.0, -36000.0, 900.0, 900.0, scattered));
    grid.subGrids[0].name = "PARENT";
    grid.subGrids.push_back(regularSubGrid(180900.0, 181800.0, -38700.0, -37800.0, 450.0, 450.0, scattered));
    grid.subGrids[1].name = "CHILD";
    grid.subGrids[1].parent = "PARENT";
    const struct {
        const char *name;
        GeoTiffLayout layout;
    } seeds[] = {
        {"strips", {}},
        {"tiles-deflate", {.tileSize = 16, .compression = COMPRESSION_ADOBE_DEFLATE}},
        {"interleaved-area-west", {.lonPositiveEast = false, .separatePlanes = false, .pixelIsArea = true}},
        {"uint16-accuracies", {.scaledUint16 = true, .accuracySamples = 2, .offsetsSwapped = true}},
    };
    for (const auto &seed : seeds) writeGeoTiff(directory + "/" + seed.name, grid, seed.layout);
    return 0;
}
