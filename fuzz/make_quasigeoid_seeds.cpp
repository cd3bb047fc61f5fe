// SPDX-License-Identifier: MIT
// Writes the quasigeoid fuzzer's seed corpus into the directory named by its
// argument: a small model with a node without a value, as GTX, as BKG's
// text and as GeoTIFF vertical grids in strips and DEFLATE tiles, built with
// the test suite's writers.
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "support/quasigeoid_writer.h"

using namespace tolvex::testing;

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-directory\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    Quasigeoid q;
    q.west = 9.0;
    q.south = 50.0;
    q.lonSpacing = 0.5;
    q.latSpacing = 0.25;
    q.columns = 5;
    q.rows = 4;
    for (uint32_t row = 0; row < q.rows; ++row)
        for (uint32_t column = 0; column < q.columns; ++column)
            q.anomalies.push_back(static_cast<float>(syntheticAnomaly(q.west + column * q.lonSpacing,
                                                                      q.south + row * q.latSpacing)));
    q.at(2, 1) = std::nanf("");
    writeGtx(directory + "/model.gtx", q);
    writeFile(directory + "/model.txt", bkgText(q, true, "\r\n"));
    writeVerticalGeoTiff(directory + "/strips.tif", q);
    VerticalTiffLayout tiles;
    tiles.tileSize = 16;
    tiles.compression = COMPRESSION_ADOBE_DEFLATE;
    tiles.predictor = PREDICTOR_FLOATINGPOINT;
    writeVerticalGeoTiff(directory + "/tiles.tif", q, tiles);
    return 0;
}
