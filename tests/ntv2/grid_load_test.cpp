// Loading a grid file: the errors of setntvbinaryfile, what a failed load
// leaves behind, the in-memory limit, and files that lie about themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

#include "frame/lifecycle.h"
#include "ntv2/grid_fixture.h"
#include "support/open_files.h"

namespace tolvex::testing {
namespace {

using GridLoad = GridTest;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

TEST_F(GridLoad, MissingOrEmptyPathFailsWith19) {
    EXPECT_EQ(loadGrid(scratch.file("no-such.gsb")), 19);
    EXPECT_EQ(loadGrid(""), 19);
    EXPECT_EQ(setntvbinaryfile(nullptr), 0);
    EXPECT_EQ(libraryState.lastError, 19);
}

TEST_F(GridLoad, NoGridBeforeAnySuccessfulLoadFailsShiftWith23) {
    EXPECT_EQ(toEtrs89(testLongitude, testLatitude).error, 23);  // no grid object yet
    ASSERT_EQ(loadGrid(scratch.file("no-such.gsb")), 19);
    EXPECT_EQ(toEtrs89(testLongitude, testLatitude).error, 23);  // an object, but no grid
}

TEST_F(GridLoad, FileWithoutSubGridsLoadsButCannotShift) {
    ASSERT_EQ(load(Ntv2Grid{}), 0);
    const ShiftResult r = toEtrs89(testLongitude, testLatitude);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.error, 23);
    EXPECT_EQ(r.longitude, 0.0);
    EXPECT_EQ(r.latitude, 0.0);
}

TEST_F(GridLoad, SecondLoadReplacesGridAndRerunsSetUp) {
    ASSERT_EQ(load(smallGrid(), "first.gsb"), 0);
    const ShiftResult first = toEtrs89(testLongitude, testLatitude);
    ASSERT_EQ(first.ok, 1);

    Ntv2Grid other = smallGrid();
    for (float &shift : other.subGrids[0].latShifts) shift += 1.0f;
    ASSERT_EQ(load(other, "second.gsb"), 0);
    const ShiftResult second = toEtrs89(testLongitude, testLatitude);
    ASSERT_EQ(second.ok, 1);
    EXPECT_NEAR(second.latitude - first.latitude, 1.0 / arcSeconds, 1e-12);

    // Same four systems as the call before, no error between: only a set-up
    // rerun by the load itself can notice that this grid does not fit.
    Ntv2Grid reversed = smallGrid();
    std::swap(reversed.majorFrom, reversed.majorTo);
    std::swap(reversed.minorFrom, reversed.minorTo);
    ASSERT_EQ(load(reversed, "third.gsb"), 0);
    EXPECT_EQ(toEtrs89(testLongitude, testLatitude).error, 25);
}

// Each way a load can fail, run after each earlier state of the grid.
struct FailedLoad {
    const char *name;
    std::function<std::string(const ScratchDirectory &)> writeFile;  // gives the path
    uint16_t error;
    bool beforeSubGrids;  // fails before the sub-grids are read (load steps 1 to 6)
};

std::string writeGrid(const ScratchDirectory &scratch, const Ntv2Grid &grid) {
    const std::string path = scratch.file("failing.gsb");
    writeNtv2File(path, grid);
    return path;
}

std::string writeCut(const ScratchDirectory &scratch, const Ntv2Grid &grid, std::size_t size) {
    std::vector<unsigned char> bytes = ntv2Bytes(grid);
    bytes.resize(size);
    const std::string path = scratch.file("failing.gsb");
    writeBytes(path, bytes);
    return path;
}

template <typename Change>
std::function<std::string(const ScratchDirectory &)> changed(Change change) {
    return [change](const ScratchDirectory &scratch) {
        Ntv2Grid grid = smallGrid();
        grid.subGrids.push_back(subGridDegrees(50.0, 50.5, 10.5, 10.0, 0.25, scatteredShift));
        change(grid);
        return writeGrid(scratch, grid);
    };
}

std::function<std::string(const ScratchDirectory &)> cutAt(std::size_t size) {
    return [size](const ScratchDirectory &scratch) { return writeCut(scratch, smallGrid(), size); };
}

// The small grid is 176 + 176 + 9 x 16 + 16 = 512 bytes long.
const FailedLoad failedLoads[] = {
    {"missing file", [](const ScratchDirectory &s) { return s.file("missing.gsb"); }, 19, true},
    {"empty path", [](const ScratchDirectory &) { return std::string(); }, 19, true},
    {"a directory", [](const ScratchDirectory &s) { return s.file("."); }, 19, true},
    {"wrong key", changed([](Ntv2Grid &g) { g.numSrecKey = "NUM_SRED"; }), 20, true},
    {"cut inside the key", cutAt(20), 20, true},
    {"cut inside the axes (175 bytes)", cutAt(175), 20, true},
    // With one sub-grid, the nodes it would take (from the GS_COUNT record on) all lie in the file.
    {"NUM_SREC below 11", changed([](Ntv2Grid &g) { g.numSrec = 10, g.subGrids.pop_back(); }), 20, false},
    {"NUM_SREC far beyond the file", changed([](Ntv2Grid &g) { g.numSrec = 0x7FFFFFFF; }), 20, false},
    {"NUM_OREC negative", changed([](Ntv2Grid &g) { g.numOrec = -1; }), 20, false},
    {"NUM_OREC beyond the file", changed([](Ntv2Grid &g) { g.numOrec = 1000; }), 20, false},
    {"NUM_FILE negative", changed([](Ntv2Grid &g) { g.numFile = -1; }), 20, false},
    {"NUM_FILE above 65535", changed([](Ntv2Grid &g) { g.numFile = 65536; }), 20, false},
    {"NUM_FILE more than the file holds", changed([](Ntv2Grid &g) { g.numFile = 3; }), 20, false},
    {"GS_COUNT negative", changed([](Ntv2Grid &g) { g.subGrids[1].gsCount = -1; }), 20, false},
    // The last sub-grid has 9 nodes and the END record after them: 11 reach past the end.
    {"node records past the end of the file",
     changed([](Ntv2Grid &g) { g.subGrids[1].gsCount = 11; }), 20, false},
    {"cut inside the node records", cutAt(400), 20, false},
    {"cut inside the sub-grid header", cutAt(300), 20, false},
    {"LAT_INC zero", changed([](Ntv2Grid &g) { g.subGrids[1].latInc = 0.0; }), 20, false},
    {"LONG_INC zero", changed([](Ntv2Grid &g) { g.subGrids[1].longInc = 0.0; }), 20, false},
    {"LONG_INC negative", changed([](Ntv2Grid &g) { g.subGrids[1].longInc = -900.0; }), 20, false},
    {"LAT_INC not a number", changed([](Ntv2Grid &g) { g.subGrids[0].latInc = nan; }), 20, false},
    {"LONG_INC infinite", changed([](Ntv2Grid &g) { g.subGrids[0].longInc = infinity; }), 20, false},
    {"S_LAT not a number", changed([](Ntv2Grid &g) { g.subGrids[1].sLat = nan; }), 20, false},
    {"N_LAT infinite", changed([](Ntv2Grid &g) { g.subGrids[1].nLat = infinity; }), 20, false},
    {"E_LONG minus infinity", changed([](Ntv2Grid &g) { g.subGrids[1].eLong = -infinity; }), 20, false},
    {"W_LONG not a number", changed([](Ntv2Grid &g) { g.subGrids[1].wLong = nan; }), 20, false},
};

enum class Earlier { none, inMemory, onFile };

TEST_F(GridLoad, FailedLoadKeepsOnlyAnEarlierInMemoryGridAndOnlyBeforeSubGrids) {
    const struct {
        const char *name;
        Earlier earlier;
    } earlierStates[] = {
        {"no earlier grid", Earlier::none},
        {"earlier grid held in memory", Earlier::inMemory},
        {"earlier grid served from its file", Earlier::onFile},
    };
    for (const auto &state : earlierStates) {
        for (const FailedLoad &failure : failedLoads) {
            SCOPED_TRACE(std::string(state.name) + ", then " + failure.name);
            freshLibraryState();
            ShiftResult before{};
            if (state.earlier != Earlier::none) {
                const bool onFile = state.earlier == Earlier::onFile;
                ASSERT_EQ(load(onFile ? grid64001() : smallGrid(), "earlier.gsb"), 0);
                ASSERT_EQ(gridOnFile(), onFile);
                before = toEtrs89(testLongitude, testLatitude);
                ASSERT_EQ(before.ok, 1);
            }

            EXPECT_EQ(loadGrid(failure.writeFile(scratch)), failure.error);

            const ShiftResult after = toEtrs89(testLongitude, testLatitude);
            if (state.earlier == Earlier::inMemory && failure.beforeSubGrids) {
                EXPECT_EQ(after.ok, 1) << after;
                EXPECT_EQ(after.longitude, before.longitude);
                EXPECT_EQ(after.latitude, before.latitude);
            } else {
                // Never a half-read table, never a closed file.
                EXPECT_EQ(after.error, 23) << after;
            }
        }
    }
}

TEST_F(GridLoad, LongerHeadersThanElevenRecordsAreSkipped) {
    ASSERT_EQ(load(smallGrid(), "standard.gsb"), 0);
    const ShiftResult standard = toEtrs89(testLongitude, testLatitude);
    ASSERT_EQ(standard.ok, 1);

    Ntv2Grid padded = smallGrid();
    padded.numOrec = 12;
    padded.overviewPadding = 1;
    padded.numSrec = 14;
    padded.subGridPadding = 3;
    ASSERT_EQ(load(padded, "padded.gsb"), 0);
    const ShiftResult r = toEtrs89(testLongitude, testLatitude);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.longitude, standard.longitude);
    EXPECT_EQ(r.latitude, standard.latitude);
}

TEST_F(GridLoad, FileOfTwoGibibytesFailsWith20) {
    // Sparse files: the size is what matters, not the bytes.
    const std::string path = scratch.file("large.gsb");
    writeNtv2File(path, Ntv2Grid{});
    std::filesystem::resize_file(path, (uintmax_t{1} << 31) - 1);
    EXPECT_EQ(loadGrid(path), 0) << "the largest file a signed 32-bit offset reaches";
    std::filesystem::resize_file(path, uintmax_t{1} << 31);
    EXPECT_EQ(loadGrid(path), 20);
}

TEST_F(GridLoad, MoreThan65535SubGridsFailWith20) {
    // Real sub-grids, so that only their number is wrong: empty ones (no
    // nodes, bounds that hold no point), 176 bytes each.
    Ntv2Grid grid;
    grid.subGrids.assign(65535, regularSubGrid(0.0, 0.0, 0.0, 0.0, 1.0, 1.0, scatteredShift));
    for (Ntv2SubGrid &subGrid : grid.subGrids) subGrid.latShifts.clear(), subGrid.lonShifts.clear();
    ASSERT_EQ(load(grid), 0);
    EXPECT_EQ(libraryState.gridFile->subGridCount(), 65535u);
    grid.subGrids.push_back(grid.subGrids.back());
    EXPECT_EQ(load(grid), 20);
}

TEST_F(GridLoad, Grid64000NodesInMemoryAnd64001OnFileGiveBitIdenticalShifts) {
    const auto shiftAll = [] {
        std::vector<ShiftResult> shifts;
        // Points across the whole grid, off the node lattice, in both directions,
        // far enough inside that no inverse estimate leaves it.
        for (double lat = 50.0053; lat < 50.545; lat += 0.0171) {
            for (double lon = 9.6813; lon < 10.55; lon += 0.0237) {
                shifts.push_back(toEtrs89(lon, lat));
                shifts.push_back(toDhdn90(lon, lat));
            }
        }
        return shifts;
    };

    ASSERT_EQ(load(grid64000(), "64000.gsb"), 0);
    EXPECT_FALSE(gridOnFile());
    const std::vector<ShiftResult> inMemory = shiftAll();
    ASSERT_EQ(load(grid64001(), "64001.gsb"), 0);
    EXPECT_TRUE(gridOnFile());
    const std::vector<ShiftResult> onFile = shiftAll();

    ASSERT_EQ(inMemory.size(), onFile.size());
    for (std::size_t i = 0; i < inMemory.size(); ++i) {
        const ShiftResult &a = inMemory[i];
        const ShiftResult &b = onFile[i];
        ASSERT_EQ(a.ok, 1) << a;
        ASSERT_EQ(b.ok, 1) << b;
        ASSERT_EQ(std::memcmp(&a.longitude, &b.longitude, sizeof(double)), 0) << a << b;
        ASSERT_EQ(std::memcmp(&a.latitude, &b.latitude, sizeof(double)), 0) << a << b;
    }
}

TEST_F(GridLoad, NodeRecordUnreadableAtShiftFailsWith20) {
    ASSERT_EQ(load(grid64001()), 0);
    ASSERT_TRUE(gridOnFile());
    ASSERT_EQ(toEtrs89(testLongitude, testLatitude).ok, 1);
    // Someone cuts the open file short after the load.
    std::filesystem::resize_file(scratch.file("grid.gsb"), 4096);
    const ShiftResult r = toEtrs89(testLongitude, testLatitude);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.error, 20);
}

TEST_F(GridLoad, DetachClosesTheGridFile) {
    ASSERT_EQ(load(grid64001()), 0);
    EXPECT_TRUE(processHoldsOpen(scratch.file("grid.gsb")));
    processDetached();
    EXPECT_EQ(libraryState.gridFile, nullptr);
    EXPECT_FALSE(processHoldsOpen(scratch.file("grid.gsb")));
}

}  // namespace
}  // namespace tolvex::testing
