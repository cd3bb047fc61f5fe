// SPDX-License-Identifier: MIT
// Loading a grid while memory runs short.  Its own executable: it replaces
// the global operator new so that large allocations can be made to fail.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "ntv2/grid_fixture.h"

namespace {

// Allocations through operator new of at least this many bytes fail.
std::atomic<std::size_t> failingSize{std::numeric_limits<std::size_t>::max()};

}  // namespace

// Every unaligned form is replaced: a sanitizer runtime supplies its own
// versions of any form left out, and memory must not cross between them.
void *operator new(std::size_t size) {
    if (size >= failingSize.load()) throw std::bad_alloc();
    if (void *p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) { return operator new(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept {
    return operator new(size, tag);
}
// GCC takes the free() inside a replaced operator delete for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace tolvex::testing {
namespace {

class GridMemory : public GridTest {
protected:
    // Loads `grid` while every allocation of `bytes` or more fails.
    uint16_t loadShortOfMemory(const Ntv2Grid &grid, std::size_t bytes) {
        const std::string path = scratch.file("short.gsb");
        writeNtv2File(path, grid);
        failingSize = bytes;
        const uint16_t error = loadGrid(path);
        failingSize = std::numeric_limits<std::size_t>::max();
        return error;
    }
};

TEST_F(GridMemory, NodeShiftsWithoutMemoryAreServedFromTheFile) {
    ASSERT_EQ(load(grid64000()), 0);
    ASSERT_FALSE(gridOnFile());
    const ShiftResult inMemory = toEtrs89(testLongitude, testLatitude);
    ASSERT_EQ(inMemory.ok, 1);

    // Each node array of this grid takes 64000 floats, 256000 bytes; the
    // lanes' copy of both, side by side, 512000.
    for (const std::size_t failing : {std::size_t{200000}, std::size_t{300000}}) {
        SCOPED_TRACE(failing);
        ASSERT_EQ(loadShortOfMemory(grid64000(), failing), 0) << "no error for the node arrays";
        EXPECT_TRUE(gridOnFile());
        const ShiftResult onFile = toEtrs89(testLongitude, testLatitude);
        ASSERT_EQ(onFile.ok, 1) << onFile;
        EXPECT_EQ(std::memcmp(&onFile.longitude, &inMemory.longitude, sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(&onFile.latitude, &inMemory.latitude, sizeof(double)), 0);
    }
}

TEST_F(GridMemory, SubGridTablesWithoutMemoryFailWith18AndLeaveNoGrid) {
    ASSERT_EQ(load(smallGrid()), 0);
    ASSERT_EQ(toEtrs89(testLongitude, testLatitude).ok, 1);

    // 5000 sub-grids: the header table alone takes 240000 bytes.
    Ntv2Grid many = smallGrid();
    many.subGrids.insert(many.subGrids.begin(), 4999,
                         regularSubGrid(0.0, 0.0, 0.0, 0.0, 1.0, 1.0, scatteredShift));
    EXPECT_EQ(loadShortOfMemory(many, 100000), 18);
    EXPECT_EQ(toEtrs89(testLongitude, testLatitude).error, 23);

    // Memory back: the same file loads.
    EXPECT_EQ(loadGrid(scratch.file("short.gsb")), 0);
    EXPECT_EQ(toEtrs89(testLongitude, testLatitude).ok, 1);
}

}  // namespace
}  // namespace tolvex::testing
