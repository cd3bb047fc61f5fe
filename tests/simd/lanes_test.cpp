// SPDX-License-Identifier: MIT
// The batch path's lanes against the per-point code, bit for bit: every pair
// of systems, over the BeTA2007 grid held in memory, over a synthetic grid
// of three overlapping sub-grids served from its file, and over chains of a
// synthetic state grid and BeTA2007, with points that fail or take the
// per-point code's rare roads mixed into every block.
// ctest runs this program once per level the build has, with TOLVEX_SIMD
// naming the level (tests/CMakeLists.txt); each test checks that it got it,
// and skips, saying so, where the CPU lacks it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/grid.h"
#include "engine/grid_chain.h"
#include "engine/transformer.h"
#include "simd/dispatch.h"
#include "support/cpu_levels.h"
#include "support/ntv2_writer.h"
#include "support/scratch_directory.h"
#include "support/state_grid.h"
#include "vgrid/vertical_grid.h"

namespace tolvex::testing {
namespace {

const char *const beta2007Path = "/usr/share/proj/BETA2007.gsb";

// 121 pairs, two grids: a little over a million points in all.
constexpr std::size_t pointsPerPair = 4200;

struct System {
    const char *name;
    CoordinateSystem system;
    double xMin, xMax, yMin, yMax;  // where its points are drawn: Germany and around
};

// Strips and zones natural, given with their number and given without it,
// on their usual datum and on the other one; geographic on both and WGS84.
const System systems[] = {
    {"gk", {2, 162, 0, false}, 2200000, 5800000, 5150000, 6150000},
    {"gk3", {2, 162, 3, false}, 2400000, 4600000, 5150000, 6150000},
    {"gk3-bare", {2, 162, 3, true}, -300000, 1300000, 5150000, 6150000},
    {"gk-etrs", {2, 163, 0, false}, 2200000, 5800000, 5150000, 6150000},
    {"utm", {3, 163, 0, false}, 31200000, 33800000, 5150000, 6150000},
    {"utm32", {3, 163, 32, false}, 31200000, 33800000, 5150000, 6150000},
    {"utm32-bare", {3, 163, 32, true}, -300000, 1300000, 5150000, 6150000},
    {"utm-dhdn", {3, 162, 0, false}, 31200000, 33800000, 5150000, 6150000},
    {"dhdn", {6, 162, 0, false}, 4.5, 16.5, 46.5, 56.0},
    {"etrs", {6, 163, 0, false}, 4.5, 16.5, 46.5, 56.0},
    {"wgs84", {6, 10, 0, false}, 4.5, 16.5, 46.5, 56.0},
};

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Taken as they are in every system: beyond the input bounds or not finite,
// absurd magnitudes (wide sine and cosine, longitudes beyond 2^50 degrees,
// negative eastings), latitudes at and beyond the poles.
const double rawPoints[][2] = {
    {nan, 50.0},          {9.0, nan},          {infinity, 50.0},       {9.0, -infinity},
    {130000000.5, 5.5e6}, {3.5e6, 100000000.5}, {130000000.0, 5.5e6}, {-1e300, 50.0},
    {9.0, -1e300},        {-2e12, 50.0},       {3e12, 50.0},           {9.0, 3e5},
    {9.0, 1.0e5},         {9.0, 90.0},         {9.0, -91.0},           {-1.0, 5.5e6},
    {-1e16, 50.0},        {-3e17, 51.0},       {-1e15, 52.0},
    {-250000.0, 5.5e6},   {7.5e6, 5.5e6},      {36500000.0, 5.5e6},    {9.0, 1e-310},
};

// Geographic points on the rare roads of the strip choice and the grids:
// halves of strips and zones east and west of the base meridian, central
// meridians, points outside the grids and on their bounds.  Taken in the
// source's own numbers (through the per-point code) where it is projected.
const double specialGeographic[][2] = {
    {10.5, 50.0},  {7.5, 51.0},   {13.5, 52.0},  {1.5, 50.0},   {-1.5, 50.0},  {6.0, 50.5},
    {12.0, 49.0},  {-177.0, 50.0}, {9.0, 50.0},  {20.0, 50.0},  {9.0, 60.0},   {5.5, 50.0},
    {15.5, 50.0},  {9.0, 47.0},   {9.0, 55.5},   {8.5, 49.5},   {11.5, 52.5},  {11.0, 51.0},
    {12.5, 51.99}, {5.8, 47.2},   {15.2, 55.0},  {369.0, 50.0}, {-171.0, 50.0}, {10.5, 89.9},
};

// Eastings on the central meridians of Gauss-Krueger strips 2 and 4 (6 and 12
// degrees): halves of UTM zones on the same datum.
const double centralMeridianEastings[][2] = {{2500000.0, 5600000.0}, {4500000.0, 5700000.0}};

struct Random {
    uint64_t state = 0x9e3779b97f4a7c15ULL;
    double unit() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) * 0x1.0p-53;
    }
};

// The points of one source system: mostly drawn over its area, with one of
// the hard points after every four, so that failing and rare points fall at
// every place in the blocks of every width.
struct Points {
    std::vector<double> x, y;
};

// Points on, just inside and just outside the corners of every sub-grid,
// degrees: where an estimate of the inverse iteration leaves the node range
// and where a point changes sub-grid.
std::vector<CoordPair> cornersOf(const Grid &grid) {
    std::vector<CoordPair> corners;
    const double steps[] = {0.0, 1e-9, 0.1 / 3600, 0.4 / 3600, 1.5 / 3600};
    for (uint32_t k = 0; k < grid.subGridCount(); ++k) {
        const Grid::Extent e = grid.subGridExtent(k);
        for (double step : steps) {
            for (double inward : {step, -step}) {
                corners.push_back({e.west + inward, e.north - inward});
                corners.push_back({e.west + inward, e.south + inward});
                corners.push_back({e.east - inward, e.north - inward});
                corners.push_back({e.east - inward, e.south + inward});
                corners.push_back({e.west + inward, (e.south + e.north) / 2});
            }
        }
    }
    return corners;
}

Points pointsOf(const System &source, const std::shared_ptr<const GridChain> &grids) {
    std::vector<CoordPair> hard;
    for (const auto &p : rawPoints) hard.push_back({p[0], p[1]});
    std::vector<CoordPair> geographicPoints;
    for (const std::shared_ptr<const Grid> &grid : grids->grids()) {
        const std::vector<CoordPair> corners = cornersOf(*grid);
        geographicPoints.insert(geographicPoints.end(), corners.begin(), corners.end());
    }
    for (const auto &p : specialGeographic) geographicPoints.push_back({p[0], p[1]});
    Transformer convert(grids);
    const CoordinateSystem geographic{6, source.system.refSys, 0, false};
    for (const CoordPair &p : geographicPoints) {
        CoordPair q = p;
        if (convert.transform(geographic, source.system, p.x, p.y, q.x, q.y) == ErrorCode::none)
            hard.push_back(q);
    }
    if (source.system.coordSys == 2 && source.system.strip == 0)
        for (const auto &p : centralMeridianEastings) hard.push_back({p[0], p[1]});

    Points points;
    Random random;
    std::size_t nextHard = 0;
    for (std::size_t i = 0; i < pointsPerPair; ++i) {
        if (i % 5 == 4) {
            const CoordPair &p = hard[nextHard++ % hard.size()];
            points.x.push_back(p.x);
            points.y.push_back(p.y);
        } else {
            points.x.push_back(source.xMin + random.unit() * (source.xMax - source.xMin));
            points.y.push_back(source.yMin + random.unit() * (source.yMax - source.yMin));
        }
    }
    return points;
}

std::shared_ptr<const Grid> load(const std::string &path) {
    std::shared_ptr<const Grid> grid;
    EXPECT_EQ(Grid::load(path.c_str(), grid), ErrorCode::none) << path;
    return grid;
}

// A grid over Germany too large to be held in memory (141,000 nodes): a
// parent at 120", a child at 45" and, later in the file, a third sub-grid at
// 60" overlapping the child's east.  Every node has its own shifts, so a
// node taken from a wrong place shows.
void writeThreeSubGrids(const std::string &path) {
    auto subGrid = [](double west, double east, double south, double north, double spacing,
                      float seed) {
        return regularSubGrid(south * 3600.0, north * 3600.0, -east * 3600.0, -west * 3600.0,
                              spacing, spacing, [seed](int row, int column) {
                                  const float wobble =
                                      static_cast<float>((row * 7919 + column * 104729) % 1000) *
                                      1e-4f;
                                  return NodeShift{seed + 0.002f * row - 0.001f * column + wobble,
                                                   -seed - 0.001f * row + wobble};
                              });
    };
    Ntv2Grid grid;
    grid.subGrids = {subGrid(5.5, 15.5, 47.0, 55.5, 120.0, 0.4f),
                     subGrid(8.5, 11.5, 49.5, 52.5, 45.0, 0.9f),
                     subGrid(11.0, 12.5, 51.0, 52.0, 60.0, 1.3f)};
    writeNtv2File(path, grid);
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::shared_ptr<const GridChain> chainOf(std::vector<std::shared_ptr<const Grid>> grids) {
    return std::make_shared<const GridChain>(std::move(grids));
}

// Runs every pair over `grids`: the batch, once into fresh arrays with each
// point's grid and once in place, against single points through the
// per-point code.  Gives the number of points that differ (and reports the
// first few).
std::size_t compareEveryPair(const std::shared_ptr<const GridChain> &grids, Transformer &batch,
                             const char *gridName) {
    Transformer perPoint(grids);
    std::size_t differing = 0;
    for (const System &source : systems) {
        const Points points = pointsOf(source, grids);
        const std::size_t n = points.x.size();
        for (const System &target : systems) {
            std::vector<double> xT(n, -7.0), yT(n, -7.0);
            std::vector<uint16_t> status(n, 999);
            std::vector<int16_t> gridUsed(n, 999);
            const std::size_t failed = batch.transform(
                source.system, target.system, n, points.x.data(), points.y.data(), xT.data(),
                yT.data(), status.data(), gridUsed.data());
            std::vector<double> xIn = points.x, yIn = points.y;
            batch.transform(source.system, target.system, n, xIn.data(), yIn.data(), xIn.data(),
                            yIn.data(), nullptr);

            std::size_t failedPerPoint = 0;
            for (std::size_t i = 0; i < n; ++i) {
                double x = 0.0, y = 0.0;
                const auto error = static_cast<uint16_t>(perPoint.transform(
                    source.system, target.system, points.x[i], points.y[i], x, y));
                failedPerPoint += error != 0;
                const bool same = sameBits(x, xT[i]) && sameBits(y, yT[i]) &&
                                  error == status[i] && sameBits(x, xIn[i]) &&
                                  sameBits(y, yIn[i]) && perPoint.gridUsed() == gridUsed[i];
                if (!same && differing++ < 10) {
                    ADD_FAILURE() << gridName << ", " << source.name << " -> " << target.name
                                  << ", point " << i << " (" << points.x[i] << ", "
                                  << points.y[i] << "): per point " << x << ", " << y
                                  << " error " << error << "; lanes " << xT[i] << ", " << yT[i]
                                  << " status " << status[i] << "; in place " << xIn[i] << ", "
                                  << yIn[i] << "; grid per point " << perPoint.gridUsed()
                                  << ", in lanes " << gridUsed[i];
                }
            }
            EXPECT_EQ(failed, failedPerPoint) << source.name << " -> " << target.name;
        }
    }
    return differing;
}

std::optional<SimdLevel> levelNamed(const char *name) {
    for (SimdLevel level :
         {SimdLevel::scalar, SimdLevel::sse2, SimdLevel::avx2, SimdLevel::avx512})
        if (std::strcmp(simdLevelName(level), name) == 0) return level;
    return std::nullopt;
}

// The check every test of a run makes first.  TOLVEX_SIMD only caps the
// level the dispatch chooses, so a run asked for a level the CPU lacks
// would otherwise test the level below under the other's name.  A level
// registered for this build that the build lacks fails; one the CPU lacks
// (asked of the CPU itself, not of the dispatch) is skipped with the reason.
// Without TOLVEX_SIMD the run takes the best level, which
// LaneLevel.IsTheOneAsked checks.
class AtTheLevelAsked : public ::testing::Test {
protected:
    void SetUp() override {
        const char *asked = std::getenv("TOLVEX_SIMD");
        if (!asked) return;
        const std::optional<SimdLevel> level = levelNamed(asked);
        ASSERT_TRUE(level) << "TOLVEX_SIMD=" << asked << " names no level";
        ASSERT_TRUE(simdLevelBuilt(*level))
            << "this build lacks the " << asked << " kernel that its tests are registered for";
        if (!cpuOffersLevel(asked))
            GTEST_SKIP() << "this CPU lacks " << asked << ", so its kernel cannot run here";
        ASSERT_STREQ(simdLevelName(simdLevel()), asked)
            << "the build has the level asked for and the CPU offers it, yet another is in use";
    }
};

using LaneLevel = AtTheLevelAsked;
using LanesAgainstPerPoint = AtTheLevelAsked;

// Without TOLVEX_SIMD: the best level that the build has and the CPU
// offers, or the one the test's runner names in TOLVEX_EXPECT_SIMD (the
// emulated CPUs of tests/CMakeLists.txt).
TEST_F(LaneLevel, IsTheOneAsked) {
    if (std::getenv("TOLVEX_SIMD")) return;  // checked by the fixture
    if (const char *expected = std::getenv("TOLVEX_EXPECT_SIMD")) {
        EXPECT_STREQ(simdLevelName(simdLevel()), expected);
        return;
    }
    SimdLevel best = SimdLevel::scalar;
    for (SimdLevel level : {SimdLevel::sse2, SimdLevel::avx2, SimdLevel::avx512})
        if (simdLevelBuilt(level) && cpuOffersLevel(simdLevelName(level))) best = level;
    EXPECT_STREQ(simdLevelName(simdLevel()), simdLevelName(best));
}

TEST_F(LanesAgainstPerPoint, EveryPairBitForBitGridInMemory) {
    ASSERT_TRUE(std::filesystem::exists(beta2007Path)) << beta2007Path << ": install proj-data";
    const std::shared_ptr<const Grid> grid = load(beta2007Path);
    ASSERT_TRUE(grid && !grid->nodesOnFile());
    Transformer batch(grid);
    EXPECT_EQ(compareEveryPair(chainOf({grid}), batch, "BeTA2007 in memory"), 0u);
    // Not vacuous: most points went through the lanes.
    const Transformer::PathCounts &counts = batch.pathCounts();
    EXPECT_GT(counts.lanes, 2 * counts.perPoint) << counts.lanes << " in lanes, "
                                                 << counts.perPoint << " point by point";
}

TEST_F(LanesAgainstPerPoint, EveryPairBitForBitGridOnFile) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("three.gsb");
    writeThreeSubGrids(path);
    const std::shared_ptr<const Grid> grid = load(path);
    ASSERT_TRUE(grid && grid->nodesOnFile());
    // The batch runs first, so that it meets node blocks not yet cached.
    Transformer batch(grid);
    EXPECT_EQ(compareEveryPair(chainOf({grid}), batch, "three sub-grids on file"), 0u);
    const Transformer::PathCounts &counts = batch.pathCounts();
    EXPECT_GT(counts.lanes, 2 * counts.perPoint) << counts.lanes << " in lanes, "
                                                 << counts.perPoint << " point by point";
}

// A state grid with a child sub-grid before BeTA2007: the lanes take the
// chain's grid for every point they keep, and leave to the chain the
// inverse estimates that leave their sub-grid.  With the state grid in
// memory and served from its file.
TEST_F(LanesAgainstPerPoint, EveryPairBitForBitChainOfGrids) {
    ASSERT_TRUE(std::filesystem::exists(beta2007Path)) << beta2007Path << ": install proj-data";
    const std::shared_ptr<const Grid> beta2007 = load(beta2007Path);
    ScratchDirectory scratch;
    for (const double spacing : {180.0, 12.0}) {
        const std::string path = scratch.file("state.gsb");
        writeNtv2File(path, state::grid(spacing));
        const std::shared_ptr<const Grid> stateGrid = load(path);
        ASSERT_TRUE(stateGrid);
        ASSERT_EQ(stateGrid->nodesOnFile(), spacing < 100.0);
        const auto chain = chainOf({stateGrid, beta2007});
        Transformer batch(chain);
        EXPECT_EQ(compareEveryPair(chain, batch, "state grid and BeTA2007"), 0u) << spacing;
        const Transformer::PathCounts &counts = batch.pathCounts();
        EXPECT_GT(counts.lanes, 2 * counts.perPoint) << counts.lanes << " in lanes, "
                                                     << counts.perPoint << " point by point";
    }
}

// Points whose node blocks are not cached read them in the lanes: a first
// batch over a fresh cache stays in the lanes, with the per-point results.
TEST_F(LanesAgainstPerPoint, NodeBlocksOnFileAreReadInTheLanes) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("three.gsb");
    writeThreeSubGrids(path);
    const std::shared_ptr<const Grid> grid = load(path);
    ASSERT_TRUE(grid && grid->nodesOnFile());
    const CoordinateSystem gk{2, 162, 0, false}, utm{3, 163, 0, false};
    std::vector<double> x, y;
    Random random;
    for (int i = 0; i < 20000; ++i) {
        x.push_back(3300000.0 + random.unit() * 400000.0);
        y.push_back(5300000.0 + random.unit() * 700000.0);
    }
    const std::size_t n = x.size();

    Transformer batch(grid);
    std::vector<double> xT(n), yT(n);
    ASSERT_EQ(batch.transform(gk, utm, n, x.data(), y.data(), xT.data(), yT.data(), nullptr), 0u);
    // Point by point only the last, which always is.
    EXPECT_EQ(batch.pathCounts().perPoint, 1u);

    Transformer perPoint(grid);
    for (std::size_t i = 0; i < n; ++i) {
        double xp = 0.0, yp = 0.0;
        ASSERT_EQ(perPoint.transform(gk, utm, x[i], y[i], xp, yp), ErrorCode::none);
        ASSERT_TRUE(sameBits(xp, xT[i]) && sameBits(yp, yT[i])) << "point " << i;
    }
}

// The lanes' reads keep the per-point code's rules: a block holding a node
// shift that no real grid has fails its points with 20, and once a read
// finds the file written to, every point fails with 20, cached blocks too.
TEST_F(LanesAgainstPerPoint, DamagedBlocksAndAChangedFileFailAsPointByPoint) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("three.gsb");
    writeThreeSubGrids(path);
    {
        // The parent's node at 48 N, 7 E (row 30, column 255 from the
        // east), where no other sub-grid lies: a latitude shift of 1e6".
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        const float absurd = 1e6f;
        file.seekp((11 + 11 + 30 * 301 + 255) * 16);
        file.write(reinterpret_cast<const char *>(&absurd), sizeof absurd);
        ASSERT_TRUE(file.good());
    }
    const std::shared_ptr<const Grid> grid = load(path);
    ASSERT_TRUE(grid && grid->nodesOnFile());
    const CoordinateSystem dhdn{6, 162, 0, false}, etrs{6, 163, 0, false};
    std::vector<double> x, y;
    Random random;
    for (int i = 0; i < 4000; ++i) {
        x.push_back(6.0 + random.unit() * 2.0);
        y.push_back(47.6 + random.unit() * 0.8);
    }
    const std::size_t n = x.size();
    auto compare = [&](const char *when) {
        Transformer batch(grid), perPoint(grid);
        std::vector<double> xT(n), yT(n);
        std::vector<uint16_t> status(n);
        batch.transform(dhdn, etrs, n, x.data(), y.data(), xT.data(), yT.data(), status.data());
        std::size_t readErrors = 0;
        for (std::size_t i = 0; i < n; ++i) {
            double xp = 0.0, yp = 0.0;
            const auto error =
                static_cast<uint16_t>(perPoint.transform(dhdn, etrs, x[i], y[i], xp, yp));
            readErrors += error == static_cast<uint16_t>(ErrorCode::readError);
            EXPECT_EQ(status[i], error) << when << ", point " << i;
            EXPECT_TRUE(sameBits(xp, xT[i]) && sameBits(yp, yT[i])) << when << ", point " << i;
        }
        return readErrors;
    };
    const std::size_t damaged = compare("damaged block");
    EXPECT_GT(damaged, 0u);
    EXPECT_LT(damaged, n / 2);

    // Written to: the next read, here of a block no point has needed yet,
    // finds it changed.
    std::ofstream(path, std::ios::app | std::ios::binary) << "more";
    for (double &value : y) value += 4.0;
    EXPECT_EQ(compare("file changed"), n);
    for (double &value : y) value -= 4.0;
    EXPECT_EQ(compare("file changed, blocks cached before"), n);
}

// A quasigeoid of 61 x 41 nodes over part of Germany with two nodes without
// a value, and points that take every road of the quasigeoid's pass: inside,
// on the nodes and the four edges, just beyond each edge, in the cells
// around a missing node, and not finite.
std::shared_ptr<const VerticalGrid> smallQuasigeoid() {
    VerticalGrid::Contents c;
    c.west = 8.0;
    c.south = 50.0;
    c.lonSpacing = 0.05;
    c.latSpacing = 0.025;
    c.columns = 61;
    c.rows = 41;
    for (uint32_t row = 0; row < c.rows; ++row)
        for (uint32_t column = 0; column < c.columns; ++column)
            c.anomalies.push_back(static_cast<float>(40.0 + 0.37 * column - 0.21 * row +
                                                     0.013 * column * row));
    c.anomalies[20 * 61 + 30] = std::nanf("");
    c.anomalies[0 * 61 + 60] = std::nanf("");
    std::shared_ptr<const VerticalGrid> grid;
    std::string problem;
    EXPECT_EQ(VerticalGrid::make(std::move(c), grid, problem), ErrorCode::none) << problem;
    return grid;
}

// Degrees; 1003 of them, so that the last blocks of four and of eight are
// partly filled.
Points quasigeoidPoints() {
    const double east = 11.0, north = 51.0, tiny = 1e-12;
    const double hard[][2] = {
        {8.0, 50.0},          {east, north},         {east, 50.5},          {9.3, north},
        {8.0, 50.7},          {9.0, 50.0},           {8.0 - tiny, 50.5},    {east + tiny, 50.5},
        {9.5, 50.0 - tiny},   {9.5, north + tiny},   {9.5, 50.5},           {9.51, 50.51},
        {9.49, 50.49},        {9.5, 50.49},          {10.99, 50.01},        {east, 50.0},
        {nan, 50.5},          {9.5, nan},            {infinity, 50.5},      {9.5, -infinity},
        {-1e300, 50.5},       {9.5, 1e300},          {8.025, 50.0125},      {10.0, 50.75},
    };
    Points p;
    Random draw;
    for (std::size_t i = 0; i < 1003; ++i) {
        if (i % 5 == 4) {
            const double *point = hard[(i / 5) % std::size(hard)];
            p.x.push_back(point[0]);
            p.y.push_back(point[1]);
        } else {
            p.x.push_back(7.9 + 3.2 * draw.unit());
            p.y.push_back(49.95 + 1.1 * draw.unit());
        }
    }
    return p;
}

TEST_F(LanesAgainstPerPoint, QuasigeoidPassGivesThePerPointBitsAndCountsItsFailures) {
    const std::shared_ptr<const VerticalGrid> grid = smallQuasigeoid();
    ASSERT_TRUE(grid);
    const Points p = quasigeoidPoints();
    // Every start within a block of eight, so that the hard points fall in
    // every lane and in the per-point tail.
    for (std::size_t start = 0; start < 8; ++start) {
        SCOPED_TRACE(::testing::Message() << "from point " << start);
        const std::size_t n = p.x.size() - start;
        std::vector<double> zeta(n);
        const std::size_t failed = grid->anomalies(n, &p.x[start], &p.y[start], zeta.data());
        std::size_t expectedFailed = 0, differing = 0;
        for (std::size_t i = 0; i < n; ++i) {
            double single = 0.0;
            const bool ok =
                grid->anomalyAt(p.x[start + i], p.y[start + i], single) == ErrorCode::none;
            expectedFailed += !ok;
            const bool same = ok ? std::memcmp(&single, &zeta[i], sizeof single) == 0
                                 : std::isnan(zeta[i]);
            if (!same && ++differing <= 5)
                ADD_FAILURE() << "at " << p.x[start + i] << ", " << p.y[start + i] << ": pass "
                              << zeta[i] << ", per point " << (ok ? single : nan);
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_EQ(failed, expectedFailed);
        EXPECT_GT(expectedFailed, 0u);
        EXPECT_LT(expectedFailed, n / 2);
    }
}

// The batch with heights, in place, against the per-point call: the plan
// coordinates' failures, the quasigeoid's, and batches where nothing fails,
// in both directions and between two UTM systems.
TEST_F(LanesAgainstPerPoint, HeightsInABatchGiveThePerPointBits) {
    const std::shared_ptr<const VerticalGrid> grid = smallQuasigeoid();
    ASSERT_TRUE(grid);
    const Points geographic = quasigeoidPoints();
    const CoordinateSystem etrs89{6, 163, 0, false, HeightSystem::ellipsoidal};
    const CoordinateSystem utm32{3, 163, 32, false, HeightSystem::dhhn2016};
    const CoordinateSystem utm32h{3, 163, 32, false, HeightSystem::ellipsoidal};
    const CoordinateSystem utmh{3, 163, 0, false, HeightSystem::ellipsoidal};
    const CoordinateSystem gkEtrs{2, 163, 3, false, HeightSystem::dhhn2016};
    Transformer project;
    Points projected;
    for (std::size_t i = 0; i < geographic.x.size(); ++i) {
        double e = 0.0, n = 0.0;
        project.transform(CoordinateSystem{6, 163, 0, false}, CoordinateSystem{3, 163, 32, false},
                          geographic.x[i], geographic.y[i], e, n);
        projected.x.push_back(e);
        projected.y.push_back(n);
    }
    // Eastings and northings that fail or are refused in UTM, among them
    // zones beyond 1 to 60 for a zone taken from the easting.
    for (const auto &point : rawPoints) {
        projected.x.insert(projected.x.begin() + 7 * (&point - rawPoints), point[0]);
        projected.y.insert(projected.y.begin() + 7 * (&point - rawPoints), point[1]);
    }
    for (double easting : {61500000.0, 500000.0, 32500000.0 - 3e6, 33300000.0}) {
        projected.x.push_back(easting);
        projected.y.push_back(5650000.0);
    }
    // The points inside the quasigeoid's valued cells: a batch where
    // nothing fails takes no road of the failures.
    Points inside;
    for (std::size_t i = 0; i < geographic.x.size(); ++i) {
        double zeta = 0.0;
        if (grid->anomalyAt(geographic.x[i], geographic.y[i], zeta) != ErrorCode::none) continue;
        inside.x.push_back(geographic.x[i]);
        inside.y.push_back(geographic.y[i]);
    }
    struct Case {
        const char *name;
        CoordinateSystem source, target;
        const Points *points;
        bool someFail, refuseImpossible = false;
    };
    const Case cases[] = {
        {"etrs89+h to utm32+dhhn2016", etrs89, utm32, &geographic, true},
        {"utm32+dhhn2016 to etrs89+h", utm32, etrs89, &projected, true},
        {"utm32+h to utm32+dhhn2016", utm32h, utm32, &projected, true},
        {"utm+h to utm32+dhhn2016, impossible points refused", utmh, utm32, &projected, true,
         true},
        {"utm+h to utm32+dhhn2016", utmh, utm32, &projected, true},
        {"utm32+h to Gauss-Krueger strip 3 on ETRS89 with DHHN2016", utm32h, gkEtrs, &projected,
         true},
        {"etrs89+h to utm32+dhhn2016, nothing fails", etrs89, utm32, &inside, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t n = c.points->x.size();
        std::vector<double> x = c.points->x, y = c.points->y, z(n);
        for (std::size_t i = 0; i < n; ++i) z[i] = 100.0 + 0.5 * i;
        const std::vector<double> z0 = z;
        std::vector<uint16_t> status(n);
        Transformer single, batch;
        for (Transformer *t : {&single, &batch}) {
            t->setQuasigeoid(grid);
            t->setRefuseImpossibleCoordinates(c.refuseImpossible);
        }
        const std::size_t failed = batch.transform(c.source, c.target, n, x.data(), y.data(),
                                                   z.data(), x.data(), y.data(), z.data(),
                                                   status.data());
        std::size_t expectedFailed = 0, differing = 0;
        for (std::size_t i = 0; i < n; ++i) {
            double xT = 0.0, yT = 0.0, zT = 0.0;
            const ErrorCode error = single.transform(c.source, c.target, c.points->x[i],
                                                     c.points->y[i], z0[i], xT, yT, zT);
            expectedFailed += error != ErrorCode::none;
            const bool same = status[i] == static_cast<uint16_t>(error) &&
                              std::memcmp(&xT, &x[i], sizeof xT) == 0 &&
                              std::memcmp(&yT, &y[i], sizeof yT) == 0 &&
                              std::memcmp(&zT, &z[i], sizeof zT) == 0;
            if (!same && ++differing <= 5)
                ADD_FAILURE() << "point " << i << ": batch " << status[i] << " " << x[i] << " "
                              << y[i] << " " << z[i] << ", per point " << int(error) << " " << xT
                              << " " << yT << " " << zT;
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_EQ(failed, expectedFailed);
        EXPECT_EQ(expectedFailed > 0, c.someFail);
    }
}

}  // namespace
}  // namespace tolvex::testing
