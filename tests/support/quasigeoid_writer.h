// SPDX-License-Identifier: MIT
// A synthetic quasigeoid over Germany for tests, and writers of it in every
// format a reader takes (GTX, BKG's text, PROJ's GeoTIFF vertical grids),
// each able to carry one fault for the reader to refuse.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct tiff TIFF;

namespace tolvex::testing {

struct Quasigeoid {
    double west = 0.0, south = 0.0;            // the south-west node, degrees
    double lonSpacing = 0.0, latSpacing = 0.0;  // degrees
    uint32_t columns = 0, rows = 0;
    std::vector<float> anomalies;  // metres, rows from the south, NaN for none
    float &at(uint32_t column, uint32_t row) { return anomalies[std::size_t{row} * columns + column]; }
};

// zeta of the synthetic model at a point: about 36 to 50 m, curved in both
// directions so that bilinear interpolation between nodes is not exact.
double syntheticAnomaly(double longitude, double latitude);

// The model's nodes from 5.5 E, 47 N at 0.25 by 1/6 degrees (41 x 52
// nodes, to 15.5 E, 55.5 N): GCG2016's extent on a coarser grid.
Quasigeoid syntheticQuasigeoid();

// zeta by the bilinear rule from the model's nodes, as the readers' results
// are checked.
double interpolatedAnomaly(const Quasigeoid &q, double longitude, double latitude);

// GTX as NOAA and PROJ write it; no-data nodes as -88.8888.
void writeGtx(const std::string &path, const Quasigeoid &q);

// BKG's text: "lat lon zeta" lines, 999999 for no data, in the file order
// of `shuffled` (false: rows from the north, as BKG lists them).
std::string bkgText(const Quasigeoid &q, bool shuffled = false, const char *lineEnd = "\n");

struct VerticalTiffLayout {
    uint32_t tileSize = 0;      // 0: strips
    uint32_t rowsPerStrip = 0;  // 0: one strip
    uint16_t compression = 1;   // COMPRESSION_NONE; 8 DEFLATE, 5 LZW
    uint16_t predictor = 1;     // 3: floating point, with compression
    bool pixelIsArea = false;
    int geodeticCode = 4937;    // GeodeticCRSGeoKey
    int verticalCode = 0;       // VerticalGeoKey, when nonzero
    std::string type = "VERTICAL_OFFSET_GEOGRAPHIC_TO_VERTICAL";
    std::string noData = "-32768";  // GDAL_NODATA, "" for none
    std::function<void(TIFF *)> tamper = {};
};

// One float32 band geoid_undulation, no-data nodes as `noData` (or NaN).
void writeVerticalGeoTiff(const std::string &path, const Quasigeoid &q,
                          const VerticalTiffLayout &layout = {});

void writeFile(const std::string &path, const std::string &bytes);

}  // namespace tolvex::testing
