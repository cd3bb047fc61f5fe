// SPDX-License-Identifier: MIT
// Heights in the engine: the height parts of the system names, and the
// heights through the Transformer's per-point and batch paths with a
// synthetic quasigeoid read from GTX (no library needed, so every build
// runs these).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/system_names.h"
#include "engine/transformer.h"
#include "support/quasigeoid_writer.h"
#include "support/scratch_directory.h"
#include "vgrid/gtx_node_cache.h"
#include "vgrid/vertical_formats.h"
#include "vgrid/vertical_grid.h"

namespace tolvex {
namespace {

using testing::Quasigeoid;
using testing::ScratchDirectory;
using testing::syntheticQuasigeoid;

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

// The Transformer with the synthetic quasigeoid.
class Heights : public ::testing::Test {
protected:
    void SetUp() override {
        std::string problem;
        testing::writeGtx(dir_.file("q.gtx"), q_);
        ASSERT_EQ(readGtxFile(dir_.file("q.gtx").c_str(), grid_, problem), ErrorCode::none);
        // The same file served from it through a cache of one block, which
        // every point of another block evicts.
        ASSERT_EQ(readGtxFile(dir_.file("q.gtx").c_str(), onFile_, problem, 0, 1), ErrorCode::none);
        ASSERT_TRUE(onFile_->nodesOnFile());
        ASSERT_FALSE(grid_->nodesOnFile());
    }
    static CoordinateSystem system(const char *name) { return lookUpSystem(name).system; }

    ScratchDirectory dir_;
    Quasigeoid q_ = syntheticQuasigeoid();
    std::shared_ptr<const VerticalGrid> grid_, onFile_;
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
        EXPECT_NEAR(z3, c.h + c.sign * testing::interpolatedAnomaly(q_, lon, lat), 1e-9);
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
        for (const auto &grid : {grid_, onFile_}) {
        SCOPED_TRACE(grid->nodesOnFile() ? "served from the file" : "in memory");
        Transformer single, batch;
        single.setQuasigeoid(grid);
        batch.setQuasigeoid(grid);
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
}

// A quasigeoid served from its file gives the bits of the same file in
// memory, points outside and in cells without values failing alike, while
// its one block of cache is evicted and read again.
TEST_F(Heights, AQuasigeoidServedFromItsFileGivesTheBitsOfOneInMemory) {
    q_.at(20, 30) = std::nanf("");
    testing::writeGtx(dir_.file("holed.gtx"), q_);
    std::string problem;
    std::shared_ptr<const VerticalGrid> inMemory, onFile;
    ASSERT_EQ(readGtxFile(dir_.file("holed.gtx").c_str(), inMemory, problem), ErrorCode::none);
    ASSERT_EQ(readGtxFile(dir_.file("holed.gtx").c_str(), onFile, problem, 0, 1), ErrorCode::none);
    ASSERT_TRUE(onFile->nodesOnFile());
    std::mt19937 draw(5);
    std::uniform_real_distribution<double> lon(5.0, 16.0), lat(46.5, 56.0);
    std::vector<double> xs = {5.5, 15.5, 15.5, q_.west + 20.3 * q_.lonSpacing, std::nan("")};
    std::vector<double> ys = {47.0, 55.5, 47.0, q_.south + 29.5 * q_.latSpacing, 50.0};
    for (int i = 0; i < 2000; ++i) xs.push_back(lon(draw)), ys.push_back(lat(draw));
    const std::size_t n = xs.size();
    std::vector<double> fromMemory(n), fromFile(n);
    std::vector<uint16_t> errors(n);
    const std::size_t failedInMemory = inMemory->anomalies(n, xs.data(), ys.data(), fromMemory.data());
    EXPECT_EQ(onFile->anomalies(n, xs.data(), ys.data(), fromFile.data(), errors.data()), failedInMemory);
    EXPECT_GT(failedInMemory, 4u);
    for (std::size_t i = 0; i < n; ++i) {
        double zetaInMemory = 0.0, zetaOnFile = 0.0;
        const ErrorCode error = inMemory->anomalyAt(xs[i], ys[i], zetaInMemory);
        ASSERT_EQ(onFile->anomalyAt(xs[i], ys[i], zetaOnFile), error) << i;
        EXPECT_EQ(errors[i], static_cast<uint16_t>(error)) << i;
        EXPECT_EQ(std::memcmp(&zetaInMemory, &zetaOnFile, 8), 0) << i;
        EXPECT_EQ(std::memcmp(&fromMemory[i], &fromFile[i], 8), 0) << i;
    }
    // 41 x 52 nodes in three blocks, read again and again through one slot.
    const auto *cache = dynamic_cast<const GtxNodeCache *>(onFile->nodeSource());
    ASSERT_NE(cache, nullptr);
    EXPECT_GT(cache->blockReads(), 3u);
}

// Threads that read one quasigeoid through its file's single cache slot,
// evicting one another's blocks all the time, each get the bits in memory.
TEST_F(Heights, ThreadsSharingAQuasigeoidOnFileGetTheBitsInMemory) {
    std::vector<double> xs, ys, expected;
    std::mt19937 draw(17);
    std::uniform_real_distribution<double> lon(5.5, 15.5), lat(47.0, 55.5);
    for (int i = 0; i < 3000; ++i) {
        xs.push_back(lon(draw)), ys.push_back(lat(draw));
        double zeta = 0.0;
        ASSERT_EQ(grid_->anomalyAt(xs.back(), ys.back(), zeta), ErrorCode::none);
        expected.push_back(zeta);
    }
    std::vector<std::size_t> mismatches(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t k = 0; k < xs.size(); ++k) {
                const std::size_t i = (k * (2 * t + 1) + t * 101) % xs.size();
                double zeta = 0.0;
                if (onFile_->anomalyAt(xs[i], ys[i], zeta) != ErrorCode::none ||
                    std::memcmp(&zeta, &expected[i], 8) != 0)
                    ++mismatches[t];
            }
        });
    }
    for (std::thread &thread : threads) thread.join();
    for (const std::size_t m : mismatches) EXPECT_EQ(m, 0u);
}

// What is checked before use stays so on file (the header's counts against
// the file's size); a node that is no height anomaly fails the points of
// its block with 20, and a file written to while served fails every point
// from then on, in the batch as point by point.
TEST_F(Heights, AQuasigeoidServedFromItsFileFailsDamageAndChangeWith20) {
    std::string problem;
    std::shared_ptr<const VerticalGrid> grid;
    const std::string shortened = dir_.file("short.gtx");
    {
        std::ifstream in(dir_.file("q.gtx"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        testing::writeFile(shortened, bytes.substr(0, bytes.size() - 4));
    }
    EXPECT_EQ(readGtxFile(shortened.c_str(), grid, problem, 0, 1), ErrorCode::readError);
    EXPECT_NE(problem.find("bytes for 52 x 41 nodes"), std::string::npos) << problem;
    EXPECT_EQ(grid, nullptr);

    // Node 2000 lies in the second block (nodes 1024 to 2047), row 48.
    q_.anomalies[2000] = 5000.0f;
    const std::string damaged = dir_.file("damaged.gtx");
    testing::writeGtx(damaged, q_);
    ASSERT_EQ(readGtxFile(damaged.c_str(), grid, problem), ErrorCode::readError);
    ASSERT_EQ(readGtxFile(damaged.c_str(), grid, problem, 0, 1), ErrorCode::none) << problem;
    const double southLat = q_.south + 1.5 * q_.latSpacing, damagedLat = q_.south + 47.5 * q_.latSpacing;
    double zeta = 0.0;
    EXPECT_EQ(grid->anomalyAt(10.0, southLat, zeta), ErrorCode::none);
    EXPECT_EQ(grid->anomalyAt(10.0, damagedLat, zeta), ErrorCode::readError);
    EXPECT_EQ(grid->anomalyAt(10.0, southLat, zeta), ErrorCode::none);

    const CoordinateSystem source = system("etrs89+h"), target = system("utm32+dhhn2016");
    Transformer transformer;
    transformer.setQuasigeoid(onFile_);
    double x[3] = {10.0, 10.0, 10.0}, y[3] = {southLat, damagedLat, 45.0}, z[3] = {1.0, 2.0, 3.0};
    uint16_t status[3];
    double xt[3], yt[3], zt[3];
    ASSERT_EQ(transformer.transform(source, target, 3, x, y, z, xt, yt, zt, status), 1u);
    EXPECT_EQ(status[2], static_cast<uint16_t>(ErrorCode::outsideGrid));
    std::ofstream(dir_.file("q.gtx"), std::ios::app | std::ios::binary) << "more";
    // The second point's block is still cached, the first's not: both fail.
    EXPECT_EQ(transformer.transform(source, target, 3, x, y, z, xt, yt, zt, status), 3u);
    for (const uint16_t s : {status[0], status[1]})
        EXPECT_EQ(s, static_cast<uint16_t>(ErrorCode::readError));
    EXPECT_EQ(status[2], static_cast<uint16_t>(ErrorCode::outsideGrid));
    double xp = 0, yp = 0, zp = 0;
    EXPECT_EQ(transformer.transform(source, target, x[0], y[0], z[0], xp, yp, zp), ErrorCode::readError);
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
