// SPDX-License-Identifier: MIT
// PROJ's GeoTIFF grids: a grid shifts points with the very bits of the NTv2
// file it was made from, in every layout PROJ's readers take, held in
// memory or served from its file (each block decoded once while the budget
// of decoded blocks holds it, from any number of threads); a file that is
// no such grid, or whose tags are damaged, is refused with 20 and a reason;
// loading goes by content, not by name.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/grid.h"
#include "engine/grid_chain.h"
#include "geotiff/geotiff_grid.h"
#include "geotiff/tiff_node_source.h"
#include "gridfiles/grid_files.h"
#include "ntv2/shift_grid.h"
#include "support/forked_child.h"
#include "support/geotiff_writer.h"
#include "support/ntv2_writer.h"
#include "support/scratch_directory.h"
#include "support/state_grid.h"

namespace tolvex::testing {
namespace {

const char *const beta2007Path = "/usr/share/proj/BETA2007.gsb";

struct Shifted {
    CoordPair point;
    ErrorCode error;
};

// Both directions at a lattice over the state grid and beyond its edges,
// in the lattice's order or, given a seed, in a random order of its own
// (the results still in the lattice's order).
std::vector<Shifted> shifts(const Grid &grid, std::optional<unsigned> shuffled = std::nullopt) {
    struct Probe {
        CoordPair point;
        bool forward;
    };
    std::vector<Probe> probes;
    for (double lon = 7.93; lon < 9.08; lon += 0.0137)
        for (double lat = 48.43; lat < 49.58; lat += 0.0131)
            for (bool forward : {true, false}) probes.push_back({{lon, lat}, forward});
    std::vector<std::size_t> order(probes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(*shuffled));
    std::vector<Shifted> out(probes.size());
    for (const std::size_t i : order) {
        out[i].point = probes[i].point;
        out[i].error = grid.shiftPoint(out[i].point, probes[i].forward);
    }
    return out;
}

::testing::AssertionResult sameShifts(const Grid &a, const Grid &b,
                                      std::optional<unsigned> shuffled = std::nullopt) {
    const std::vector<Shifted> x = shifts(a), y = shifts(b, shuffled);
    int inside = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i].error != y[i].error || std::memcmp(&x[i].point, &y[i].point, sizeof(CoordPair)) != 0)
            return ::testing::AssertionFailure() << "point " << i << " differs";
        inside += x[i].error == ErrorCode::none;
    }
    if (inside < 10000) return ::testing::AssertionFailure() << "only " << inside << " points shifted";
    return ::testing::AssertionSuccess();
}

class GeoTiffGrid : public ::testing::Test {
protected:
    std::shared_ptr<const Grid> load(const std::string &path) {
        std::shared_ptr<const Grid> grid;
        std::string problem;
        EXPECT_EQ(loadGridFile(path, grid, &problem), ErrorCode::none) << path << ": " << problem;
        EXPECT_EQ(problem, "");
        return grid;
    }

    // The NTv2 file and the GeoTIFF of `grid`, the GeoTIFF in `layout`.
    std::pair<std::shared_ptr<const Grid>, std::shared_ptr<const Grid>> pair(
        const Ntv2Grid &grid, const GeoTiffLayout &layout, const std::string &name) {
        writeNtv2File(scratch.file(name + ".gsb"), asEncoded(grid, layout));
        writeGeoTiff(scratch.file(name + ".tif"), grid, layout);
        return {load(scratch.file(name + ".gsb")), load(scratch.file(name + ".tif"))};
    }

    ScratchDirectory scratch;
};

struct Layout {
    const char *name;
    GeoTiffLayout layout;
};

const Layout layouts[] = {
    {"float32, one strip, one plane per sample", {}},
    {"strips of 3 rows", {.rowsPerStrip = 3}},
    {"tiles of 16, samples interleaved", {.tileSize = 16, .separatePlanes = false}},
    {"DEFLATE", {.compression = COMPRESSION_ADOBE_DEFLATE}},
    {"LZW in tiles of 32", {.tileSize = 32, .compression = COMPRESSION_LZW}},
    // As PROJ-data writes its grids; the tiles at the images' south and
    // east edges are decoded only as far as the image reaches.
    {"DEFLATE and the floating-point predictor in tiles of 16",
     {.tileSize = 16,
      .compression = COMPRESSION_ADOBE_DEFLATE,
      .predictor = PREDICTOR_FLOATINGPOINT}},
    {"one strip of RowsPerStrip 2^32 - 1",
     {.tamper = [](TIFF *t, int) { TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t{0xFFFFFFFF}); }}},
    {"pixel is area", {.pixelIsArea = true}},
    {"longitude offsets positive west", {.lonPositiveEast = false}},
    {"accuracies, offsets in the other order", {.accuracySamples = 2, .offsetsSwapped = true}},
    {"16-bit integers with SCALE and OFFSET", {.scaledUint16 = true}},
    {"degrees", {.unit = "degree"}},
    {"target as WKT",
     {.targetCode = std::nullopt,
      .targetWkt = "GEOGCRS[\"ETRS89\",DATUM[\"European Terrestrial Reference System 1989\","
                   "ELLIPSOID[\"GRS 1980\",6378137,298.257222101]]]"}},
};

TEST_F(GeoTiffGrid, EveryLayoutShiftsWithTheBitsOfItsNtv2File) {
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.name);
        const auto [ntv2, tiff] = pair(state::grid(), l.layout, "state");
        ASSERT_TRUE(ntv2 && tiff);
        EXPECT_FALSE(tiff->nodesOnFile());
        EXPECT_EQ(tiff->subGridCount(), 2u);
        EXPECT_TRUE(sameShifts(*ntv2, *tiff));
        // The ellipsoids come from the GeoKeys and the target system.
        EXPECT_EQ(tiff->checkEllipsoids({6377397.155, 6356078.96282}, {6378137.0, 6356752.3141403},
                                        true),
                  ErrorCode::none);
    }
}

// libtiff cuts an uncompressed strip beyond 8 KiB into strips of its own,
// which the file's StripOffsets do not list: such a grid was refused as
// damaged.
TEST_F(GeoTiffGrid, OneUncompressedStripOfInterleavedSamplesIsReadWhole) {
    const Ntv2Grid grid = state::grid(60.0);
    const auto [ntv2, tiff] = pair(grid, {.separatePlanes = false}, "one-strip");
    ASSERT_TRUE(ntv2 && tiff);
    EXPECT_FALSE(tiff->nodesOnFile());
    EXPECT_TRUE(sameShifts(*ntv2, *tiff));
}

// PROJ-data's BeTA2007 and the state grid as GeoTIFFs, chained: the same
// bits and grids per point as the NTv2 files chained.
TEST_F(GeoTiffGrid, ChainsOfGeoTiffAndNtv2GridsMixFreely) {
    ASSERT_TRUE(std::filesystem::exists(beta2007Path)) << "install proj-data";
    const GeoTiffLayout layout{.tileSize = 16, .compression = COMPRESSION_ADOBE_DEFLATE};
    const auto [ntv2, tiff] = pair(state::grid(), layout, "state");
    const std::shared_ptr<const Grid> beta = load(beta2007Path);
    const GridChain fromNtv2({ntv2, beta}), mixed({tiff, beta});
    for (double lon = 7.6; lon < 9.4; lon += 0.0171) {
        for (double lat = 48.1; lat < 49.9; lat += 0.0163) {
            for (bool forward : {true, false}) {
                CoordPair a{lon, lat}, b{lon, lat};
                int gridA = -1, gridB = -1;
                ASSERT_EQ(fromNtv2.shiftPoint(a, forward, gridA), mixed.shiftPoint(b, forward, gridB));
                ASSERT_EQ(gridA, gridB);
                ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << lon << " " << lat;
            }
        }
    }
}

// More than 64000 nodes: the nodes are served from the file through
// decoded blocks, with the in-memory bits, from several threads at once.
TEST_F(GeoTiffGrid, LargeGridsAreServedFromTheFileWithTheSameBits) {
    const Ntv2Grid large = state::grid(12.0);  // 90601 + 289 nodes
    const GeoTiffLayout served[] = {
        {.tileSize = 64, .compression = COMPRESSION_ADOBE_DEFLATE},
        {.rowsPerStrip = 5, .separatePlanes = false},
    };
    for (const GeoTiffLayout &layout : served) {
        SCOPED_TRACE(layout.tileSize ? "tiles" : "strips");
        const auto [ntv2, tiff] = pair(large, layout, "large");
        ASSERT_TRUE(ntv2 && tiff);
        EXPECT_TRUE(tiff->nodesOnFile());
        EXPECT_TRUE(sameShifts(*ntv2, *tiff));
        const std::vector<Shifted> expected = shifts(*ntv2);
        std::vector<std::thread> threads;
        std::vector<int> mismatches(4, 0);
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                const std::vector<Shifted> got = shifts(*tiff);
                for (std::size_t i = 0; i < got.size(); ++i)
                    mismatches[t] += std::memcmp(&got[i].point, &expected[i].point, sizeof(CoordPair)) != 0;
            });
        }
        for (std::thread &thread : threads) thread.join();
        EXPECT_EQ(mismatches, std::vector<int>(4, 0));
    }
}

// As for an NTv2 file served from disk: once the file is found written to,
// no point is shifted from it any more, from blocks decoded before either.
TEST_F(GeoTiffGrid, AGridFileWrittenToWhileServedFailsWith20) {
    const std::string path = scratch.file("large.tif");
    writeGeoTiff(path, state::grid(12.0), {.tileSize = 16});
    const std::shared_ptr<const Grid> grid = load(path);
    ASSERT_TRUE(grid && grid->nodesOnFile());
    CoordPair early{8.1, 48.6};
    ASSERT_EQ(grid->shiftPoint(early, true), ErrorCode::none);
    std::ofstream(path, std::ios::app) << "more";
    CoordPair far{8.9, 49.4}, again{8.1, 48.6};
    EXPECT_EQ(grid->shiftPoint(far, true), ErrorCode::readError);
    EXPECT_EQ(grid->shiftPoint(again, true), ErrorCode::readError);
}

// The grid at `path` served from its file through a cache of at most
// `budgetBytes` of decoded blocks, and that cache.
std::pair<std::shared_ptr<const Grid>, const TiffNodeSource *> served(const std::string &path,
                                                                     std::size_t budgetBytes) {
    std::unique_ptr<const ShiftGrid> read;
    std::string problem;
    std::shared_ptr<const Grid> grid;
    if (readGeoTiffGrid(path.c_str(), read, problem, budgetBytes) != ErrorCode::none ||
        Grid::adopt(std::move(read), grid) != ErrorCode::none) {
        ADD_FAILURE() << path << ": " << problem;
        return {};
    }
    return {grid, dynamic_cast<const TiffNodeSource *>(grid->shiftGrid().nodeSource())};
}

const GeoTiffLayout projDataLayout{.tileSize = 16, .compression = COMPRESSION_ADOBE_DEFLATE,
                                   .predictor = PREDICTOR_FLOATINGPOINT};

// Points in random order over a grid of 365 tiles, which all fit the
// default budget: each tile is decoded once, not once per point that needs
// it, and a second pass decodes nothing.
TEST_F(GeoTiffGrid, ABlockIsDecodedOnceWhileTheBudgetHoldsIt) {
    const std::string path = scratch.file("large.tif");
    writeGeoTiff(path, state::grid(12.0), projDataLayout);  // 19 x 19 and 2 x 2 tiles
    const auto [grid, source] = served(path, geoTiffBlockBudgetBytes);
    ASSERT_TRUE(source);
    const std::vector<Shifted> first = shifts(*grid, 1u);
    const uint64_t decoded = source->decodes();
    EXPECT_GT(decoded, 300u);
    EXPECT_LE(decoded, 365u);
    const std::vector<Shifted> again = shifts(*grid, 2u);
    EXPECT_EQ(source->decodes(), decoded);
    for (std::size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(std::memcmp(&first[i].point, &again[i].point, sizeof(CoordPair)), 0) << i;
}

// A budget of a few blocks: blocks are evicted and decoded again as the
// points come, the memory stays within the budget, the bits do not change.
TEST_F(GeoTiffGrid, ABudgetOfAFewBlocksKeepsTheBits) {
    const Ntv2Grid large = state::grid(12.0);
    writeNtv2File(scratch.file("large.gsb"), asEncoded(large, projDataLayout));
    writeGeoTiff(scratch.file("large.tif"), large, projDataLayout);
    const std::shared_ptr<const Grid> ntv2 = load(scratch.file("large.gsb"));
    // Slots of 16 x 16 nodes, two shifts of 4 bytes each: 2 KiB a block.
    const auto [tiff, source] = served(scratch.file("large.tif"), 6 * 2048);
    ASSERT_TRUE(ntv2 && source);
    EXPECT_TRUE(sameShifts(*ntv2, *tiff, 3u));
    EXPECT_EQ(source->slotsInUse(), 6u);
    EXPECT_GT(source->decodes(), 1000u);
}

// Many threads in random orders over one grid whose budget holds a few of
// its blocks: evictions under readers, decodes on several libtiff handles
// at once, the bits of the NTv2 file for every point.  And threads that
// want the same block at once wait for one decode of it.
TEST(GeoTiffThreads, ThreadsShareTheDecodedBlocksWithTheSameBits) {
    const ScratchDirectory scratch;
    const Ntv2Grid large = state::grid(12.0);
    writeNtv2File(scratch.file("large.gsb"), asEncoded(large, projDataLayout));
    writeGeoTiff(scratch.file("large.tif"), large, projDataLayout);
    std::shared_ptr<const Grid> ntv2;
    ASSERT_EQ(loadGridFile(scratch.file("large.gsb"), ntv2), ErrorCode::none);
    const std::vector<Shifted> expected = shifts(*ntv2);
    constexpr int threadCount = 6;
    for (const std::size_t budget : {std::size_t{8 * 2048}, geoTiffBlockBudgetBytes}) {
        SCOPED_TRACE(budget);
        const auto [tiff, source] = served(scratch.file("large.tif"), budget);
        ASSERT_TRUE(source);
        std::atomic<int> waiting{threadCount};
        std::vector<int> mismatches(threadCount, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t) {
            threads.emplace_back([&, t, grid = tiff] {
                // All at one point first, then each its own order.
                waiting.fetch_sub(1);
                while (waiting.load() > 0) std::this_thread::yield();
                CoordPair point{8.5, 49.0};
                mismatches[t] += grid->shiftPoint(point, true) != ErrorCode::none;
                const std::vector<Shifted> got = shifts(*grid, static_cast<unsigned>(t));
                for (std::size_t i = 0; i < got.size(); ++i)
                    mismatches[t] += got[i].error != expected[i].error ||
                                     std::memcmp(&got[i].point, &expected[i].point, sizeof(CoordPair)) != 0;
            });
        }
        for (std::thread &thread : threads) thread.join();
        EXPECT_EQ(mismatches, std::vector<int>(threadCount, 0));
        EXPECT_GE(source->handles(), 1u);
        if (budget == geoTiffBlockBudgetBytes) {
            EXPECT_LE(source->decodes(), 365u);
        }
    }
}

// A child forked while threads decode blocks (Python's multiprocessing with
// the fork start method) must find no decode under way and every mutex
// free, or it hangs at its first miss.
TEST(GeoTiffThreads, AChildForkedWhileThreadsDecodeBlocksShiftsItsPoints) {
    const ScratchDirectory scratch;
    const std::string path = scratch.file("large.tif");
    writeGeoTiff(path, state::grid(12.0), projDataLayout);
    // A few blocks' budget: the threads decode all the time.
    const auto [grid, source] = served(path, 8 * 2048);
    ASSERT_TRUE(source);
    std::shared_ptr<const Grid> own;
    ASSERT_EQ(loadGridFile(path, own), ErrorCode::none);
    const std::vector<Shifted> expected = shifts(*own);
    auto child = [&, grid = grid] {
        const std::vector<Shifted> got = shifts(*grid, 99u);
        for (std::size_t i = 0; i < got.size(); ++i)
            if (got[i].error != expected[i].error ||
                std::memcmp(&got[i].point, &expected[i].point, sizeof(CoordPair)) != 0)
                return 1;
        return 0;
    };

    constexpr int threadCount = 4;
    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &stop, &passes, grid = grid] {
            for (unsigned seed = static_cast<unsigned>(t); !stop; seed += threadCount) {
                shifts(*grid, seed);
                ++passes;
            }
        });
    }
    while (source->decodes() < 200) std::this_thread::yield();
    int round = 0;
    const ChildEnd end = runInForkedChildren(child, 5, std::chrono::seconds(20), round);
    stop = true;
    for (std::thread &thread : threads) thread.join();
    if (end == ChildEnd::noFork) GTEST_SKIP() << "this system has no fork()";
    EXPECT_EQ(end, ChildEnd::exitedZero)
        << "child " << round << (end == ChildEnd::hung ? " hung" : " failed");
}

// Sets tag `tag` of the first image to the text of its GDAL metadata with
// `from` replaced by `to`.
std::function<void(TIFF *, int)> metadataReplaced(std::string from, std::string to) {
    return [=](TIFF *tiff, int image) {
        if (image != 0) return;
        const char *xml = nullptr;
        ASSERT_TRUE(TIFFGetField(tiff, 42112, &xml));
        std::string text = xml;
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        TIFFSetField(tiff, 42112, text.c_str());
    };
}

TEST_F(GeoTiffGrid, FilesThatAreNoHorizontalOffsetGridAreRefusedWith20) {
    Ntv2Grid withNan = state::grid(), withHuge = state::grid();
    withNan.subGrids[1].latShifts[7] = std::numeric_limits<float>::quiet_NaN();
    withHuge.subGrids[0].lonShifts[100] = 2e5f;
    const uint16_t projected[] = {1, 1, 1, 1, 1024, 0, 1, 1};
    const uint16_t inRadians[] = {1, 1, 1, 2, 2048, 0, 1, 4314, 2054, 0, 1, 9101};
    struct Case {
        const char *name;
        Ntv2Grid grid;
        GeoTiffLayout layout;
        const char *reason;
        // Then done to the file written, as a fuzzer damages one.
        std::function<void(const std::string &)> damage = {};
    };
    // Tags rewritten in every image: tag, count, value.
    using Rewrite = std::tuple<uint16_t, std::optional<uint32_t>, std::optional<uint32_t>>;
    const auto rewritten = [](std::vector<Rewrite> tags) {
        return [=](const std::string &path) {
            for (const auto &[tag, count, value] : tags) rewriteTiffTag(path, tag, count, value);
        };
    };
    const Case cases[] = {
        {"a vertical grid", state::grid(), {.type = "VERTICAL_OFFSET_GEOGRAPHIC_TO_VERTICAL"},
         "not a horizontal offset grid (TYPE is VERTICAL"},
        {"no TYPE", state::grid(), {.type = ""}, "not a horizontal offset grid (TYPE missing"},
        {"no GeoKeys", state::grid(), {.sourceCode = 0}, "no GeoKeys"},
        {"no target system", state::grid(), {.targetCode = std::nullopt}, "no target system"},
        {"offsets in metres", state::grid(), {.unit = "metre"}, "offsets in metre"},
        {"positive north", state::grid(),
         {.tamper = metadataReplaced(">east<", ">north<")}, "positive_value north"},
        {"no offset samples", state::grid(),
         {.tamper = metadataReplaced(">latitude_offset<", ">geoid_undulation<")},
         "no latitude_offset and longitude_offset"},
        {"16-bit floats", state::grid(),
         {.scaledUint16 = true,
          .tamper = [](TIFF *t, int) { TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP); }},
         "16-bit samples of format 3"},
        {"rows south to north", state::grid(),
         {.tamper = [](TIFF *t, int) {
              const double scale[3] = {0.05, -0.05, 0.0};
              TIFFSetField(t, 33550, 3, scale);
          }},
         "a spacing that is not positive"},
        {"no tie point", state::grid(),
         {.tamper = [](TIFF *t, int image) {
              if (image == 1) TIFFUnsetField(t, 33922);
          }},
         "image 1 (sub-grid): not one ModelTiepoint"},
        {"projected", state::grid(),
         {.tamper = [&](TIFF *t, int) { TIFFSetField(t, 34735, 8, projected); }},
         "not referenced in geographic coordinates"},
        {"radians", state::grid(),
         {.tamper = [&](TIFF *t, int) { TIFFSetField(t, 34735, 12, inRadians); }},
         "another angular unit than degrees"},
        {"an overview first", state::grid(),
         {.tamper = [](TIFF *t, int) { TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE); }},
         "a reduced-resolution image"},
        {"a shift not a number", withNan, {}, "not a number"},
        {"a shift of 2e5 arc-seconds", withHuge, {.tileSize = 16}, "beyond 1e5 arc-seconds"},
        // A file of 18 KB whose tiles would take 17 GB each, twice.
        {"tiles of 65520 x 65504 nodes", state::grid(), {.tileSize = 16},
         "tiles of 65520 x 65504 nodes for an image of 21 x 21 nodes: the tile tags are damaged",
         rewritten({{TIFFTAG_TILEWIDTH, std::nullopt, 65520},
                    {TIFFTAG_TILELENGTH, std::nullopt, 65504}})},
        // libtiff reads the tiles a short array misses at offset 0.
        {"TileOffsets shorter than the tiles", state::grid(), {.tileSize = 16},
         "image 0 (sub-grid): TileOffsets holds 2 entries for 8 tiles",
         rewritten({{TIFFTAG_TILEOFFSETS, 2, std::nullopt}})},
        {"TileByteCounts shorter than the tiles", state::grid(), {.tileSize = 16},
         "TileByteCounts holds 2 entries for 8 tiles",
         rewritten({{TIFFTAG_TILEBYTECOUNTS, 2, std::nullopt}})},
        {"StripOffsets shorter than the strips", state::grid(), {.rowsPerStrip = 3},
         "StripOffsets holds 3 entries for 14 strips",
         rewritten({{TIFFTAG_STRIPOFFSETS, 3, std::nullopt}})},
        {"RowsPerStrip 2^32 - 1 over strips of 3 rows", state::grid(), {.rowsPerStrip = 3},
         "StripOffsets holds 14 entries for 2 strips",
         rewritten({{TIFFTAG_ROWSPERSTRIP, std::nullopt, 0xFFFFFFFF}})},
        // One tile of both samples per image: its offset is the entry's value.
        {"a tile beyond the end of the file", state::grid(),
         {.tileSize = 32, .separatePlanes = false},
         "tile 0 of 8192 bytes at 2147483632 is not inside the file",
         rewritten({{TIFFTAG_TILEOFFSETS, std::nullopt, 0x7FFFFFF0}})},
        // Rows of 16777217 nodes: 64 MiB and 4 bytes a strip of one row.
        {"an image 2^24 + 1 nodes wide", state::grid(), {.rowsPerStrip = 1},
         "more than 64 MiB to decode", rewritten({{TIFFTAG_IMAGEWIDTH, std::nullopt, 16777217}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.file("damaged.tif");
        writeGeoTiff(path, c.grid, c.layout);
        if (c.damage) c.damage(path);
        std::shared_ptr<const Grid> grid;
        std::string problem;
        EXPECT_EQ(loadGridFile(path, grid, &problem), ErrorCode::readError);
        EXPECT_FALSE(grid);
        EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
        EXPECT_EQ(problem.rfind("GeoTIFF grid: ", 0), 0u) << problem;
    }

    // Bytes that only begin as a TIFF, and a TIFF cut short.
    const std::string good = scratch.file("good.tif");
    writeGeoTiff(good, state::grid(), {});
    std::vector<char> bytes(std::filesystem::file_size(good));
    std::ifstream(good, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const struct {
        const char *name;
        std::vector<char> bytes;
    } cut[] = {
        {"a TIFF signature and nothing else", {'I', 'I', 42, 0, 8, 0, 0, 0}},
        {"half a TIFF", std::vector<char>(bytes.begin(), bytes.begin() + bytes.size() / 2)},
    };
    for (const auto &c : cut) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.file("cut.tif");
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
        std::shared_ptr<const Grid> grid;
        std::string problem;
        EXPECT_EQ(loadGridFile(path, grid, &problem), ErrorCode::readError);
        EXPECT_FALSE(problem.empty());
    }
}

// By content: a GeoTIFF called .gsb is read as GeoTIFF, an NTv2 file
// called .tif as NTv2; a missing file is 19 as ever.
TEST_F(GeoTiffGrid, GridFilesLoadByTheirContent) {
    writeGeoTiff(scratch.file("really-tiff.gsb"), state::grid(), {});
    writeNtv2File(scratch.file("really-ntv2.tif"), state::grid());
    const std::shared_ptr<const Grid> tiff = load(scratch.file("really-tiff.gsb"));
    const std::shared_ptr<const Grid> ntv2 = load(scratch.file("really-ntv2.tif"));
    ASSERT_TRUE(tiff && ntv2);
    EXPECT_TRUE(sameShifts(*tiff, *ntv2));
    std::shared_ptr<const Grid> none;
    std::string problem = "stale";
    EXPECT_EQ(loadGridFile(scratch.file("missing.tif"), none, &problem), ErrorCode::cannotOpenFile);
    EXPECT_EQ(problem, "");
}

}  // namespace
}  // namespace tolvex::testing
