// SPDX-License-Identifier: MIT
// Heights: the height parts of the system names, the quasigeoid readers
// (GTX, BKG's text, GeoTIFF vertical grids) with their refusals, and the
// heights through the Transformer's per-point and batch paths.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/system_names.h"
#include "engine/transformer.h"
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

constexpr auto none = HeightSystem::none;
constexpr auto ellipsoidal = HeightSystem::ellipsoidal;
constexpr auto dhhn2016 = HeightSystem::dhhn2016;

TEST(HeightSpellings, EachNameGivesItsPlanSystemAndHeight) {
    struct Case {
        const char *name;
        uint16_t coordSys, refSys, strip;
        bool noStrip;
        HeightSystem height;
    } cases[] = {
        {"utm32", 3, 163, 32, true, none},
        {"utm32+h", 3, 163, 32, true, ellipsoidal},
        {"UTM33+H", 3, 163, 33, true, ellipsoidal},
        {"utm+h", 3, 163, 0, false, ellipsoidal},
        {"utm32z+dhhn2016", 3, 163, 32, false, dhhn2016},
        {"etrs89+h", 6, 163, 0, false, ellipsoidal},
        {"etrs89+DHHN2016", 6, 163, 0, false, dhhn2016},
        {"wgs84+h", 6, 10, 0, false, ellipsoidal},
        {"EPSG:4937", 6, 163, 0, false, ellipsoidal},
        {"4937", 6, 163, 0, false, ellipsoidal},
        {"EPSG:25832+7837", 3, 163, 32, true, dhhn2016},
        {"epsg:25833+7837", 3, 163, 33, true, dhhn2016},
        {"EPSG:4258+7837", 6, 163, 0, false, dhhn2016},
        {"4647+7837", 3, 163, 32, false, dhhn2016},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SystemLookup found = lookUpSystem(c.name);
        ASSERT_NE(found.plan, nullptr);
        EXPECT_TRUE(found.refusal.empty());
        EXPECT_EQ(found.system.coordSys, c.coordSys);
        EXPECT_EQ(found.system.refSys, c.refSys);
        EXPECT_EQ(found.system.strip, c.strip);
        EXPECT_EQ(found.system.noStrip, c.noStrip);
        EXPECT_EQ(found.system.height, c.height);
    }
}

TEST(HeightSpellings, DhdnWithAHeightIsRefusedSayingWhyAndOtherNamesMatchNothing) {
    for (const char *name : {"gk3+h", "gk+dhhn2016", "dhdn+h", "EPSG:31467+7837"}) {
        SCOPED_TRACE(name);
        const SystemLookup found = lookUpSystem(name);
        EXPECT_EQ(found.plan, nullptr);
        EXPECT_NE(found.refusal.find("DHHN92"), std::string::npos) << found.refusal;
    }
    for (const char *name : {"utm32+", "utm32+x", "utm32+h+h", "EPSG:25832+5783", "EPSG:4937+7837",
                             "EPSG:25832+h", "+h", "nowhere+h"}) {
        SCOPED_TRACE(name);
        const SystemLookup found = lookUpSystem(name);
        EXPECT_EQ(found.plan, nullptr);
        EXPECT_TRUE(found.refusal.empty());
    }
}

TEST(HeightSteps, HeightsAreConvertedOnlyBetweenTwoHeightParts) {
    CoordinateSystem utm{3, 163, 32, true}, etrs{6, 163, 0, false}, gk{2, 162, 3, false};
    auto with = [](CoordinateSystem s, HeightSystem h) {
        s.height = h;
        return s;
    };
    struct Case {
        CoordinateSystem source, target;
        HeightStep step;
    } cases[] = {
        {utm, gk, HeightStep::copy},
        {with(etrs, ellipsoidal), with(utm, dhhn2016), HeightStep::subtractAnomaly},
        {with(utm, dhhn2016), with(etrs, ellipsoidal), HeightStep::addAnomaly},
        {with(utm, ellipsoidal), with(etrs, ellipsoidal), HeightStep::copy},
        {with(etrs, ellipsoidal), utm, HeightStep::refused},
        {etrs, with(utm, dhhn2016), HeightStep::refused},
        {with(etrs, ellipsoidal), with(gk, dhhn2016), HeightStep::refused},
    };
    for (const Case &c : cases) EXPECT_EQ(heightStep(c.source, c.target), c.step);
}

// zeta by the bilinear rule from the model's nodes, for the readers' checks.
double interpolated(const Quasigeoid &q, double lon, double lat) {
    const double x = (lon - q.west) / q.lonSpacing, y = (lat - q.south) / q.latSpacing;
    const double i = std::min(std::floor(x), q.columns - 2.0), j = std::min(std::floor(y), q.rows - 2.0);
    const double fx = x - i, fy = y - j;
    auto node = [&](double c, double r) {
        return double{q.anomalies[static_cast<std::size_t>(r) * q.columns + static_cast<std::size_t>(c)]};
    };
    return (1 - fx) * (1 - fy) * node(i, j) + fx * (1 - fy) * node(i + 1, j) +
           (1 - fx) * fy * node(i, j + 1) + fx * fy * node(i + 1, j + 1);
}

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
            EXPECT_NEAR(zeta, interpolated(q, x, y), c.tolerance) << x << " " << y;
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
        const std::string path = dir.file("q" + std::to_string(format));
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

// The Transformer with the synthetic quasigeoid.
class Heights : public ::testing::Test {
protected:
    void SetUp() override {
        std::string problem;
        testing::writeGtx(dir_.file("q.gtx"), q_);
        ASSERT_EQ(readGtxFile(dir_.file("q.gtx").c_str(), grid_, problem), ErrorCode::none);
    }
    static CoordinateSystem system(const char *name) { return lookUpSystem(name).system; }

    ScratchDirectory dir_;
    Quasigeoid q_ = syntheticQuasigeoid();
    std::shared_ptr<const VerticalGrid> grid_;
};

TEST_F(Heights, PlanCoordinatesAreThe2dBitsAndHeightsLoseTheAnomaly) {
    struct Case {
        const char *source, *target;
        double x, y, h;
        double lon, lat;  // where zeta is read
        double sign;      // zT = h + sign * zeta
    } cases[] = {
        {"etrs89+h", "utm32+dhhn2016", 9.5, 51.25, 200.0, 9.5, 51.25, -1.0},
        {"etrs89+h", "etrs89+dhhn2016", 13.1, 48.3, 50.0, 13.1, 48.3, -1.0},
        {"utm32+dhhn2016", "etrs89+h", 500000.0, 5650000.0, 120.0, 9.0, 0.0, 1.0},
        {"utm32+h", "utm33+dhhn2016", 700000.0, 5500000.0, 300.0, 0.0, 0.0, -1.0},
        {"EPSG:4937", "EPSG:25832+7837", 7.0, 50.0, 80.0, 7.0, 50.0, -1.0},
        {"utm32+h", "utm+h", 600000.0, 5600000.0, 33.0, 0.0, 0.0, 0.0},
    };
    Transformer heights, plan;
    heights.setQuasigeoid(grid_);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " to " + c.target);
        const CoordinateSystem source = system(c.source), target = system(c.target);
        double x2 = 0, y2 = 0, x3 = 0, y3 = 0, z3 = 0;
        ASSERT_EQ(plan.transform(source, target, c.x, c.y, x2, y2), ErrorCode::none);
        ASSERT_EQ(heights.transform(source, target, c.x, c.y, c.h, x3, y3, z3), ErrorCode::none);
        EXPECT_EQ(std::memcmp(&x2, &x3, sizeof x2), 0);
        EXPECT_EQ(std::memcmp(&y2, &y3, sizeof y2), 0);
        double lon = c.lon, lat = c.lat;
        if (!isGeographic(source)) {
            Transformer back;
            ASSERT_EQ(back.transform(source, CoordinateSystem{6, 163, 0, false}, c.x, c.y, lon, lat),
                      ErrorCode::none);
        }
        EXPECT_NEAR(z3, c.h + c.sign * interpolated(q_, lon, lat), 1e-9);
    }
}

TEST_F(Heights, ABatchGivesThePerPointResultsInPlaceAndFailsPointsOutsideWhole) {
    const CoordinateSystem pairs[][2] = {
        {system("etrs89+h"), system("utm32+dhhn2016")},
        {system("utm32+dhhn2016"), system("etrs89+h")},
        {system("utm32+h"), system("utm33+dhhn2016")},
        {system("utm32"), system("etrs89")},
    };
    std::mt19937 draw(11);
    for (const auto &pair : pairs) {
        const CoordinateSystem source = pair[0], target = pair[1];
        const bool geographic = isGeographic(source);
        std::uniform_real_distribution<double> x(geographic ? 4.0 : 200000.0, geographic ? 16.5 : 900000.0);
        std::uniform_real_distribution<double> y(geographic ? 46.5 : 5150000.0, geographic ? 56.0 : 6200000.0);
        const std::size_t n = 1500;
        std::vector<double> xs(n), ys(n), zs(n);
        for (std::size_t i = 0; i < n; ++i) {
            xs[i] = x(draw);
            ys[i] = y(draw);
            zs[i] = 100.0 + static_cast<double>(i);
        }
        Transformer single, batch;
        single.setQuasigeoid(grid_);
        batch.setQuasigeoid(grid_);
        std::vector<double> xt = xs, yt = ys, zt = zs;
        std::vector<uint16_t> status(n);
        const std::size_t failed = batch.transform(source, target, n, xt.data(), yt.data(), zt.data(),
                                                   xt.data(), yt.data(), zt.data(), status.data());
        std::size_t expectedFailed = 0;
        for (std::size_t i = 0; i < n; ++i) {
            double x1, y1, z1;
            const ErrorCode error = single.transform(source, target, xs[i], ys[i], zs[i], x1, y1, z1);
            expectedFailed += error != ErrorCode::none;
            ASSERT_EQ(status[i], static_cast<uint16_t>(error)) << i;
            ASSERT_EQ(std::memcmp(&xt[i], &x1, 8), 0) << i;
            ASSERT_EQ(std::memcmp(&yt[i], &y1, 8), 0) << i;
            ASSERT_EQ(std::memcmp(&zt[i], &z1, 8), 0) << i;
            if (error != ErrorCode::none) {
                EXPECT_EQ(xt[i], 0.0);
                EXPECT_EQ(zt[i], 0.0);
            }
        }
        EXPECT_EQ(failed, expectedFailed);
        if (source.height != HeightSystem::none) {
            // Some points lie outside the model, most inside.
            EXPECT_GT(failed, 10u);
            EXPECT_LT(failed, n / 2);
        }
        EXPECT_GT(batch.pathCounts().lanes, 0u);
    }
}

TEST_F(Heights, HeightsThatCannotBeConvertedFailEveryPoint) {
    Transformer without;  // no quasigeoid
    Transformer with;
    with.setQuasigeoid(grid_);
    struct Case {
        Transformer *transformer;
        const char *source, *target;
        ErrorCode error;
    } cases[] = {
        {&without, "etrs89+h", "utm32+dhhn2016", ErrorCode::gridNotInitialised},
        {&with, "etrs89+h", "utm32", ErrorCode::invalidReferenceSystem},
        {&with, "etrs89", "utm32+h", ErrorCode::invalidReferenceSystem},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " to " + c.target);
        double x = 1, y = 1, z = 1;
        EXPECT_EQ(c.transformer->transform(system(c.source), system(c.target), 9.0, 50.0, 100.0, x, y, z), c.error);
        EXPECT_EQ(x + y + z, 0.0);
        double xs[3] = {9.0, 10.0, 11.0}, ys[3] = {50.0, 51.0, 52.0}, zs[3] = {1, 2, 3};
        uint16_t status[3];
        EXPECT_EQ(c.transformer->transform(system(c.source), system(c.target), 3, xs, ys, zs, xs, ys, zs, status), 3u);
        for (uint16_t s : status) EXPECT_EQ(s, static_cast<uint16_t>(c.error));
    }
    // Without height parts no quasigeoid is needed and the height is copied.
    double x, y, z;
    EXPECT_EQ(without.transform(system("etrs89"), system("utm32"), 9.0, 50.0, 123.25, x, y, z), ErrorCode::none);
    EXPECT_EQ(z, 123.25);
}

}  // namespace
}  // namespace tolvex
