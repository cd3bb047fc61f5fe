// SPDX-License-Identifier: MIT
// The synthetic quasigeoid as one of PROJ's GeoTIFF vertical grids, through
// libtiff (support/quasigeoid_writer.h).
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/quasigeoid_writer.h"

namespace tolvex::testing {

namespace {

TIFFExtendProc parentExtender = nullptr;

// The GeoTIFF and GDAL tags, each only where no other writer made it known.
void extendTags(TIFF *tiff) {
    static char scale[] = "ModelPixelScale", tiepoint[] = "ModelTiepoint",
                keys[] = "GeoKeyDirectory", metadata[] = "GDALMetadata", noData[] = "GDALNoData";
    static const TIFFFieldInfo fields[] = {
        {33550, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, scale},
        {33922, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, tiepoint},
        {34735, -1, -1, TIFF_SHORT, FIELD_CUSTOM, 1, 1, keys},
        {42112, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, metadata},
        {42113, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, noData},
    };
    for (const TIFFFieldInfo &field : fields)
        if (!TIFFFindField(tiff, field.field_tag, TIFF_ANY)) TIFFMergeFieldInfo(tiff, &field, 1);
    if (parentExtender) parentExtender(tiff);
}

void check(int result, const char *what) {
    if (result != 1) throw std::runtime_error(std::string("libtiff refused ") + what);
}

}  // namespace

void writeVerticalGeoTiff(const std::string &path, const Quasigeoid &q,
                          const VerticalTiffLayout &l) {
    static std::once_flag installed;
    std::call_once(installed, [] { parentExtender = TIFFSetTagExtender(extendTags); });
    TIFF *tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) throw std::runtime_error("cannot create " + path);
    const uint32_t width = q.columns, height = q.rows;
    const float noData = l.noData.empty() ? std::nanf("") : std::stof(l.noData);
    // The image runs from the north-west.
    auto valueAt = [&](uint32_t x, uint32_t y) {
        const float v = q.anomalies[std::size_t{height - 1 - y} * width + x];
        return std::isnan(v) ? noData : v;
    };
    check(TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width), "ImageWidth");
    check(TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height), "ImageLength");
    check(TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 32), "BitsPerSample");
    check(TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1), "SamplesPerPixel");
    check(TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP), "SampleFormat");
    check(TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK), "Photometric");
    check(TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG), "PlanarConfig");
    check(TIFFSetField(tiff, TIFFTAG_COMPRESSION, l.compression), "Compression");
    if (l.predictor != 1) check(TIFFSetField(tiff, TIFFTAG_PREDICTOR, l.predictor), "Predictor");
    if (l.tileSize) {
        check(TIFFSetField(tiff, TIFFTAG_TILEWIDTH, l.tileSize), "TileWidth");
        check(TIFFSetField(tiff, TIFFTAG_TILELENGTH, l.tileSize), "TileLength");
    } else {
        check(TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, l.rowsPerStrip ? l.rowsPerStrip : height),
              "RowsPerStrip");
    }
    const double north = q.south + q.latSpacing * (height - 1);
    double pixelScale[3] = {q.lonSpacing, q.latSpacing, 0.0};
    double tiepoint[6] = {0, 0, 0, q.west, north, 0};
    if (l.pixelIsArea) {
        tiepoint[3] -= 0.5 * q.lonSpacing;
        tiepoint[4] += 0.5 * q.latSpacing;
    }
    check(TIFFSetField(tiff, 33550, 3, pixelScale), "ModelPixelScale");
    check(TIFFSetField(tiff, 33922, 6, tiepoint), "ModelTiepoint");
    std::vector<uint16_t> keys = {1, 1, 1, 0, 1024, 0, 1, 2, 1025, 0, 1,
                                  static_cast<uint16_t>(l.pixelIsArea ? 1 : 2)};
    if (l.geodeticCode) keys.insert(keys.end(), {2048, 0, 1, static_cast<uint16_t>(l.geodeticCode)});
    if (l.verticalCode) keys.insert(keys.end(), {4096, 0, 1, static_cast<uint16_t>(l.verticalCode)});
    keys[3] = static_cast<uint16_t>(keys.size() / 4 - 1);
    check(TIFFSetField(tiff, 34735, static_cast<uint32_t>(keys.size()), keys.data()), "GeoKeys");
    const std::string xml = "<GDALMetadata>\n<Item name=\"TYPE\">" + l.type +
                            "</Item>\n<Item name=\"DESCRIPTION\" sample=\"0\" "
                            "role=\"description\">geoid_undulation</Item>\n<Item "
                            "name=\"UNITTYPE\" sample=\"0\" role=\"unittype\">metre</Item>\n"
                            "</GDALMetadata>\n";
    check(TIFFSetField(tiff, 42112, xml.c_str()), "GDALMetadata");
    if (!l.noData.empty()) check(TIFFSetField(tiff, 42113, l.noData.c_str()), "GDALNoData");
    if (l.tileSize) {
        std::vector<float> tile(std::size_t{l.tileSize} * l.tileSize);
        for (uint32_t y0 = 0; y0 < height; y0 += l.tileSize) {
            for (uint32_t x0 = 0; x0 < width; x0 += l.tileSize) {
                std::fill(tile.begin(), tile.end(), 0.0f);
                for (uint32_t y = y0; y < std::min(height, y0 + l.tileSize); ++y)
                    for (uint32_t x = x0; x < std::min(width, x0 + l.tileSize); ++x)
                        tile[std::size_t{y - y0} * l.tileSize + (x - x0)] = valueAt(x, y);
                if (TIFFWriteTile(tiff, tile.data(), x0, y0, 0, 0) < 0)
                    throw std::runtime_error("libtiff refused a tile");
            }
        }
    } else {
        std::vector<float> row(width);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) row[x] = valueAt(x, y);
            if (TIFFWriteScanline(tiff, row.data(), y, 0) != 1)
                throw std::runtime_error("libtiff refused a row");
        }
    }
    if (l.tamper) l.tamper(tiff);
    TIFFClose(tiff);
}

}  // namespace tolvex::testing
