// SPDX-License-Identifier: MIT
// The quasigeoid readers (GTX, BKG's text, GeoTIFF vertical grids), each
// format and layout with the same anomalies, and their refusals.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "geotiff/geotiff_grid.h"
#include "geotiff/tiff_node_source.h"
#include "gridfiles/grid_files.h"
#include "support/geotiff_writer.h"
#include "support/quasigeoid_writer.h"
#include "support/scratch_directory.h"
#include "vgrid/vertical_formats.h"
#include "vgrid/vertical_grid.h"

namespace tolvex {
namespace {

using testing::Quasigeoid;
using testing::ScratchDirectory;
using testing::syntheticQuasigeoid;
using testing::VerticalTiffLayout;

std::shared_ptr<const VerticalGrid> load(const std::string &path, std::string &problem,
                                         ErrorCode expected = ErrorCode::none) {
    std::shared_ptr<const VerticalGrid> grid;
    EXPECT_EQ(loadQuasigeoidFile(path, grid, problem), expected) << problem;
    return grid;
}

TEST(QuasigeoidFiles, EveryFormatAndLayoutGivesTheSameAnomalies) {
    ScratchDirectory dir;
    const Quasigeoid q = syntheticQuasigeoid();
    struct Case {
        const char *name;
        std::function<void(const std::string &)> write;
        double tolerance = 1e-9;  // metres; the text holds the tenth of a millimetre
    } cases[] = {
        {"GTX", [&](const std::string &p) { testing::writeGtx(p, q); }},
        {"text rows from the north", [&](const std::string &p) { testing::writeFile(p, testing::bkgText(q)); }, 5e-5},
        {"text shuffled, CRLF, header and blank lines",
         [&](const std::string &p) {
             testing::writeFile(p, "GCG2016 quasigeoid\r\nlat lon zeta\r\n\r\n" +
                                       testing::bkgText(q, true, "\r\n") + "\r\n\r\n");
         },
         5e-5},
        {"GeoTIFF strips", [&](const std::string &p) { testing::writeVerticalGeoTiff(p, q); }},
        {"GeoTIFF strips of 7 rows, LZW",
         [&](const std::string &p) {
             VerticalTiffLayout l;
             l.rowsPerStrip = 7;
             l.compression = COMPRESSION_LZW;
             testing::writeVerticalGeoTiff(p, q, l);
         }},
        {"GeoTIFF tiles of 16, DEFLATE, floating-point predictor",
         [&](const std::string &p) {
             VerticalTiffLayout l;
             l.tileSize = 16;
             l.compression = COMPRESSION_ADOBE_DEFLATE;
             l.predictor = PREDICTOR_FLOATINGPOINT;
             testing::writeVerticalGeoTiff(p, q, l);
         }},
        {"GeoTIFF pixel-is-area, EPSG:10283",
         [&](const std::string &p) {
             VerticalTiffLayout l;
             l.pixelIsArea = true;
             l.geodeticCode = 10283;
             testing::writeVerticalGeoTiff(p, q, l);
         }},
        {"GeoTIFF as GDAL writes EPSG:4937 (4258 with a vertical key)",
         [&](const std::string &p) {
             VerticalTiffLayout l;
             l.geodeticCode = 4258;
             l.verticalCode = 4937;
             testing::writeVerticalGeoTiff(p, q, l);
         }},
    };
    std::mt19937 draw(3);
    std::uniform_real_distribution<double> lon(q.west, q.west + 10.0), lat(q.south, q.south + 8.5);
    std::vector<std::pair<double, double>> points = {{5.5, 47.0}, {15.5, 55.5}, {15.5, 47.0}, {10.0, 51.0}};
    for (int i = 0; i < 200; ++i) points.emplace_back(lon(draw), lat(draw));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("quasigeoid");
        c.write(path);
        std::string problem;
        const auto grid = load(path, problem);
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->columns(), q.columns);
        EXPECT_EQ(grid->rows(), q.rows);
        for (const auto &[x, y] : points) {
            double zeta = 0.0;
            ASSERT_EQ(grid->anomalyAt(x, y, zeta), ErrorCode::none) << x << " " << y;
            EXPECT_NEAR(zeta, testing::interpolatedAnomaly(q, x, y), c.tolerance) << x << " " << y;
        }
    }
}

TEST(QuasigeoidFiles, PointsBeyondTheNodesAndCellsWithoutValuesFail) {
    ScratchDirectory dir;
    Quasigeoid q = syntheticQuasigeoid();
    q.at(20, 30) = std::nanf("");
    const double lonOfHole = q.west + 20 * q.lonSpacing, latOfHole = q.south + 30 * q.latSpacing;
    for (int format = 0; format < 3; ++format) {
        SCOPED_TRACE(format);
        const char *const names[] = {"q.gtx", "q.txt", "q.tif"};
        const std::string path = dir.file(names[format]);
        if (format == 0) testing::writeGtx(path, q);
        if (format == 1) testing::writeFile(path, testing::bkgText(q));
        if (format == 2) testing::writeVerticalGeoTiff(path, q);
        std::string problem;
        const auto grid = load(path, problem);
        ASSERT_NE(grid, nullptr);
        for (const auto &[x, y] : std::vector<std::pair<double, double>>{
                 {5.4999, 50.0}, {15.5001, 50.0}, {10.0, 46.9999}, {10.0, 55.5001}, {NAN, 50.0},
                 {lonOfHole, latOfHole}, {lonOfHole - 0.1, latOfHole - 0.1},
                 {lonOfHole + 0.1, latOfHole + 0.1}}) {
            double zeta = 7.0;
            EXPECT_EQ(grid->anomalyAt(x, y, zeta), ErrorCode::outsideGrid) << x << " " << y;
            EXPECT_EQ(zeta, 7.0);
        }
        double zeta = 0.0;
        EXPECT_EQ(grid->anomalyAt(lonOfHole + 0.3, latOfHole, zeta), ErrorCode::none);
    }
}

std::string gtxBytes(const Quasigeoid &q) {
    ScratchDirectory dir;
    testing::writeGtx(dir.file("q.gtx"), q);
    std::ifstream in(dir.file("q.gtx"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void putInt32(std::string &bytes, std::size_t at, int32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((static_cast<uint32_t>(value) >> (24 - 8 * i)) & 0xff);
}

TEST(QuasigeoidFiles, DamagedFilesAreRefusedSayingWhy) {
    ScratchDirectory dir;
    const Quasigeoid q = syntheticQuasigeoid();
    const std::string gtx = gtxBytes(q);
    const std::string text = testing::bkgText(q);
    const std::string firstLine = text.substr(0, text.find('\n') + 1);
    Quasigeoid irregular = q;
    struct Case {
        const char *name;
        std::string bytes;  // written as they are, when `tiff` is not set
        std::function<void(const std::string &)> tiff;
        const char *reason;
    } cases[] = {
        {"GTX shorter than its header", gtx.substr(0, 30), {}, "header"},
        {"GTX with a value missing", gtx.substr(0, gtx.size() - 4), {}, "bytes for 52 x 41 nodes"},
        {"GTX with a byte too many", gtx + "x", {}, "bytes for 52 x 41 nodes"},
        {"GTX of no rows", [&] { std::string b = gtx; putInt32(b, 32, 0); return b; }(), {}, "0 rows"},
        {"GTX of negative columns", [&] { std::string b = gtx; putInt32(b, 36, -41); return b; }(), {}, "-41 columns"},
        {"GTX of 2^31-1 rows", [&] { std::string b = gtx; putInt32(b, 32, 2147483647); return b; }(), {}, "rows"},
        {"GTX with a spacing of NaN", [&] { std::string b = gtx; for (int i = 16; i < 24; ++i) b[i] = '\xff'; return b; }(), {}, "spacings"},
        {"text with a node missing", text.substr(firstLine.size()), {}, "missing or given twice"},
        {"text with a node twice", firstLine + text.substr(0, text.size() - firstLine.size()), {}, "given twice"},
        {"text with a node off the grid lines", "   47.050000    5.500000    43.0000\n" + text.substr(firstLine.size()), {}, "regular grid lines"},
        {"text with a line of two numbers", text + "47.0 5.5\n", {}, "2 numbers"},
        {"text with words after the nodes", text + "end of file\n", {}, "holds no latitude"},
        {"text with an anomaly of 5 km", "47.0 5.5 5000\n47.0 5.75 1\n47.25 5.5 1\n47.25 5.75 1\n", {}, "no height anomaly"},
        {"text of one node", firstLine, {}, "regular grid lines"},
        {"GeoTIFF horizontal grid", {}, [&](const std::string &p) { VerticalTiffLayout l; l.type = "HORIZONTAL_OFFSET"; testing::writeVerticalGeoTiff(p, q, l); }, "not a vertical grid"},
        {"GeoTIFF in WGS 84", {}, [&](const std::string &p) { VerticalTiffLayout l; l.geodeticCode = 4326; testing::writeVerticalGeoTiff(p, q, l); }, "EPSG:4326, not in ETRS89"},
        {"GeoTIFF in DHDN", {}, [&](const std::string &p) { VerticalTiffLayout l; l.geodeticCode = 4314; testing::writeVerticalGeoTiff(p, q, l); }, "EPSG:4314"},
        {"GeoTIFF naming no system", {}, [&](const std::string &p) { VerticalTiffLayout l; l.geodeticCode = 0; testing::writeVerticalGeoTiff(p, q, l); }, "does not name"},
        {"GeoTIFF with a short StripOffsets", {}, [&](const std::string &p) { VerticalTiffLayout l; l.rowsPerStrip = 4; testing::writeVerticalGeoTiff(p, q, l); testing::rewriteTiffTag(p, TIFFTAG_STRIPOFFSETS, 3, std::nullopt); }, "StripOffsets holds 3 entries"},
        {"GeoTIFF with a tile beyond the file", {}, [&](const std::string &p) { VerticalTiffLayout l; l.tileSize = 64; testing::writeVerticalGeoTiff(p, q, l); testing::rewriteTiffTag(p, TIFFTAG_TILEOFFSETS, std::nullopt, 1u << 30); }, "not inside the file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("damaged");
        if (c.tiff)
            c.tiff(path);
        else
            testing::writeFile(path, c.bytes);
        std::string problem;
        const auto grid = load(path, problem, ErrorCode::readError);
        EXPECT_EQ(grid, nullptr);
        EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    }
    std::string problem;
    load(dir.file("absent"), problem, ErrorCode::cannotOpenFile);
}

// A GeoTIFF quasigeoid served from its file through the decoded-block cache,
// at a budget of its fewest slots, gives the bits of the same file in memory
// point by point and in the batch, holes and points outside failing alike,
// while its tiles or strips are evicted and decoded again.
TEST(QuasigeoidFiles, AGeoTiffServedFromItsFileGivesTheBitsOfOneInMemory) {
    ScratchDirectory dir;
    Quasigeoid q = syntheticQuasigeoid();
    q.at(20, 30) = -32768.0f;  // the no-data value
    q.at(5, 40) = std::nanf("");
    VerticalTiffLayout tiles;
    tiles.tileSize = 16;
    tiles.compression = COMPRESSION_ADOBE_DEFLATE;
    tiles.predictor = PREDICTOR_FLOATINGPOINT;
    VerticalTiffLayout strips;
    strips.rowsPerStrip = 7;
    strips.compression = COMPRESSION_LZW;
    std::mt19937 draw(9);
    std::uniform_real_distribution<double> lon(5.0, 16.0), lat(46.5, 56.0);
    std::vector<double> xs = {5.5, 15.5, 15.5, q.west + 20.3 * q.lonSpacing, q.west + 4.5 * q.lonSpacing};
    std::vector<double> ys = {47.0, 55.5, 47.0, q.south + 29.5 * q.latSpacing, q.south + 40.5 * q.latSpacing};
    for (int i = 0; i < 2000; ++i) xs.push_back(lon(draw)), ys.push_back(lat(draw));
    const std::size_t n = xs.size();
    for (const auto &[name, layout] : {std::pair{"tiles", tiles}, std::pair{"strips", strips}}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(std::string(name) + ".tif");
        testing::writeVerticalGeoTiff(path, q, layout);
        std::string problem;
        std::shared_ptr<const VerticalGrid> inMemory, onFile;
        ASSERT_EQ(readGeoTiffVerticalGrid(path.c_str(), inMemory, problem), ErrorCode::none) << problem;
        ASSERT_EQ(readGeoTiffVerticalGrid(path.c_str(), onFile, problem, 0, 1), ErrorCode::none) << problem;
        ASSERT_FALSE(inMemory->nodesOnFile());
        ASSERT_TRUE(onFile->nodesOnFile());
        EXPECT_EQ(onFile->west(), inMemory->west());
        EXPECT_EQ(onFile->north(), inMemory->north());
        std::vector<double> fromMemory(n), fromFile(n);
        std::vector<uint16_t> errors(n);
        const std::size_t failed = inMemory->anomalies(n, xs.data(), ys.data(), fromMemory.data());
        EXPECT_EQ(onFile->anomalies(n, xs.data(), ys.data(), fromFile.data(), errors.data()), failed);
        EXPECT_GT(failed, 5u);
        for (std::size_t i = 0; i < n; ++i) {
            double zetaInMemory = 0.0, zetaOnFile = 0.0;
            const ErrorCode error = inMemory->anomalyAt(xs[i], ys[i], zetaInMemory);
            ASSERT_EQ(onFile->anomalyAt(xs[i], ys[i], zetaOnFile), error) << i;
            EXPECT_EQ(errors[i], static_cast<uint16_t>(error)) << i;
            EXPECT_EQ(std::memcmp(&zetaInMemory, &zetaOnFile, 8), 0) << i;
            EXPECT_EQ(std::memcmp(&fromMemory[i], &fromFile[i], 8), 0) << i;
        }
        const auto *source = dynamic_cast<const TiffVerticalSource *>(onFile->nodeSource());
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->blocks().slotsInUse(), TiffNodeSource::fewestSlots);
        // 12 tiles or 8 strips, decoded again and again in four slots.
        EXPECT_GT(source->blocks().decodes(), 2 * 12u);
    }
}

// A block holding a value that is no height anomaly fails its points with
// 20 (the file in memory is refused whole), the others are served; a file
// written to while served fails every later point, from blocks decoded
// before too.
TEST(QuasigeoidFiles, AGeoTiffServedFromItsFileFailsDamageAndChangeWith20) {
    ScratchDirectory dir;
    Quasigeoid q = syntheticQuasigeoid();
    q.at(30, 45) = 5000.0f;
    VerticalTiffLayout tiles;
    tiles.tileSize = 16;
    const std::string path = dir.file("damaged.tif");
    testing::writeVerticalGeoTiff(path, q, tiles);
    std::string problem;
    std::shared_ptr<const VerticalGrid> grid;
    EXPECT_EQ(readGeoTiffVerticalGrid(path.c_str(), grid, problem), ErrorCode::readError);
    ASSERT_EQ(readGeoTiffVerticalGrid(path.c_str(), grid, problem, 0, 1), ErrorCode::none) << problem;
    double zeta = 0.0;
    const double damagedLon = q.west + 30.5 * q.lonSpacing, damagedLat = q.south + 44.5 * q.latSpacing;
    EXPECT_EQ(grid->anomalyAt(damagedLon, damagedLat, zeta), ErrorCode::readError);
    EXPECT_EQ(grid->anomalyAt(6.0, 47.5, zeta), ErrorCode::none);
    std::ofstream(path, std::ios::app | std::ios::binary) << "more";
    EXPECT_EQ(grid->anomalyAt(14.0, 50.0, zeta), ErrorCode::readError);
    EXPECT_EQ(grid->anomalyAt(6.0, 47.5, zeta), ErrorCode::readError);
}

}  // namespace
}  // namespace tolvex
