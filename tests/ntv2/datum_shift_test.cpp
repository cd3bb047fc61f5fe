// SPDX-License-Identifier: MIT
// The datum shift through a grid: interpolation and directions, which
// sub-grid holds a point, the ellipsoid check, and points whose cell leaves
// the grid or the integers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ntv2/grid_fixture.h"

namespace tolvex::testing {
namespace {

using DatumShift = GridTest;

// The worked example of the format: 3 x 3 nodes, S_LAT 0, N_LAT 720, E_LONG
// -720, W_LONG 0, spacing 360 arc-seconds; node i has the latitude shift i
// and the longitude shift 10 i arc-seconds.
Ntv2Grid workedExampleGrid() {
    Ntv2Grid grid;
    grid.subGrids.push_back(regularSubGrid(0.0, 720.0, -720.0, 0.0, 360.0, 360.0, [](int row, int column) {
        const float node = static_cast<float>(row * 3 + column);
        return NodeShift{node, 10.0f * node};
    }));
    return grid;
}

TEST_F(DatumShift, ForwardInterpolatesBilinearlyWithLongitudeShiftPositiveWest) {
    ASSERT_EQ(load(workedExampleGrid()), 0);
    // 0.05 degrees east, 0.025 north: cell column 1, row 0, fx 0.5, fy 0.25;
    // nodes 1, 2, 4, 5 with weights 0.375, 0.375, 0.125, 0.125.
    const ShiftResult r = toEtrs89(0.05, 0.025);
    ASSERT_EQ(r.ok, 1) << r;
    const double latShift = 0.375 * 1 + 0.375 * 2 + 0.125 * 4 + 0.125 * 5;  // 2.25 arc-seconds
    const double lonShiftWest = 10.0 * latShift;
    EXPECT_NEAR(r.latitude, 0.025 + latShift / arcSeconds, 1e-15);
    EXPECT_NEAR(r.longitude, 0.05 - lonShiftWest / arcSeconds, 1e-15);
}

// Latitude shift 10 + 0.5 phi arc-seconds (phi in arc-seconds from the
// equator), no longitude shift: bilinear interpolation reproduces it
// exactly, and the inverse iteration has a closed form.  Each evaluation
// multiplies the distance to the fixed point by -0.5, so four evaluations
// leave +1/16 of the start distance, where three would leave -1/8 and five
// -1/32: the result shows how many evaluations ran.
TEST_F(DatumShift, InverseRunsExactlyFourEvaluations) {
    constexpr double offset = 10.0, gradient = 0.5;
    Ntv2Grid grid;
    grid.subGrids.push_back(regularSubGrid(0.0, 36000.0, -36000.0, 0.0, 3600.0, 3600.0, [](int row, int) {
        return NodeShift{static_cast<float>(offset + gradient * 3600.0 * row), 0.0f};
    }));
    ASSERT_EQ(load(grid), 0);

    const double phi0 = 5.0 * arcSeconds;
    const double fixedPoint = (phi0 - offset) / (1.0 + gradient);
    const ShiftResult r = toDhdn90(5.0, 5.0);
    ASSERT_EQ(r.ok, 1) << r;
    EXPECT_NEAR(r.latitude * arcSeconds, fixedPoint + (phi0 - fixedPoint) / 16.0, 1e-9);
    EXPECT_NEAR(r.longitude, 5.0, 1e-15);

    const ShiftResult forward = toEtrs89(5.0, 5.0);
    ASSERT_EQ(forward.ok, 1) << forward;
    EXPECT_NEAR(forward.latitude * arcSeconds, phi0 + offset + gradient * phi0, 1e-9);
}

// One sub-grid over 0 to 2 degrees east and 0 to 2 north (Greenwich and the
// equator are ordinary bounds), constant shifts.
Ntv2Grid squareGrid(float latShift) {
    Ntv2Grid grid;
    grid.subGrids.push_back(regularSubGrid(0.0, 7200.0, -7200.0, 0.0, 3600.0, 3600.0,
                                           [latShift](int, int) { return NodeShift{latShift, 0.0f}; }));
    return grid;
}

TEST_F(DatumShift, BoundsAreInclusiveSouthAndEastOnly) {
    // The square (shift 1) lies after a backdrop sub-grid (shift 2) from 2
    // degrees south to 4 north and from 4 east to 2 west: a point the square
    // does not hold falls through to the backdrop instead of taking the
    // square's border nodes.
    Ntv2Grid grid;
    grid.subGrids.push_back(regularSubGrid(-7200.0, 14400.0, -14400.0, 7200.0, 3600.0, 3600.0,
                                           [](int, int) { return NodeShift{2.0f, 0.0f}; }));
    grid.subGrids.push_back(squareGrid(1.0f).subGrids[0]);
    ASSERT_EQ(load(grid), 0);
    const struct {
        const char *name;
        double longitude, latitude;
        float latShift;  // arc-seconds; 0 when no sub-grid holds the point
    } cases[] = {
        {"southern bound", 1.0, 0.0, 1.0f},
        {"eastern bound", 2.0, 1.0, 1.0f},
        {"south-east corner", 2.0, 0.0, 1.0f},
        {"northern bound", 1.0, 2.0, 2.0f},
        {"western bound", 0.0, 1.0, 2.0f},
        {"western bound, southern row", 0.0, 0.5, 2.0f},
        {"just south of the northern bound", 1.0, 2.0 - 1e-9, 1.0f},
        {"just east of the western bound", 1e-9, 1.0, 1.0f},
        {"just south of the southern bound", 1.0, -1e-9, 2.0f},
        {"just east of the eastern bound", 2.0 + 1e-9, 1.0, 2.0f},
        {"northern bound of the backdrop", 1.0, 4.0, 0.0f},
        {"western bound of the backdrop", -2.0, 1.0, 0.0f},
        {"southern bound of the backdrop", 1.0, -2.0, 2.0f},
        {"eastern bound of the backdrop", 4.0, 1.0, 2.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ShiftResult r = toEtrs89(c.longitude, c.latitude);
        if (c.latShift != 0.0f) {
            EXPECT_EQ(r.ok, 1) << r;
            EXPECT_NEAR(r.latitude, c.latitude + c.latShift / arcSeconds, 1e-12);
        } else {
            EXPECT_EQ(r.ok, 0);
            EXPECT_EQ(r.error, 24);
        }
    }
}

TEST_F(DatumShift, LaterSubGridWinsWhereSubGridsOverlap) {
    // The large sub-grid covers the whole square, the small one its
    // south-east quarter (0 to 1 degrees north, 1 to 2 east).
    const Ntv2SubGrid large = squareGrid(1.0f).subGrids[0];
    const Ntv2SubGrid small = regularSubGrid(0.0, 3600.0, -7200.0, -3600.0, 1800.0, 1800.0,
                                             [](int, int) { return NodeShift{2.0f, 0.0f}; });
    const struct {
        const char *name;
        std::vector<Ntv2SubGrid> order;
        double longitude, latitude, latShift;
    } cases[] = {
        {"small after large, inside both", {large, small}, 1.5, 0.5, 2.0},
        {"large after small, inside both", {small, large}, 1.5, 0.5, 1.0},
        {"small after large, inside the large only", {large, small}, 0.5, 1.5, 1.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Ntv2Grid grid;
        grid.subGrids = c.order;
        ASSERT_EQ(load(grid), 0);
        const ShiftResult r = toEtrs89(c.longitude, c.latitude);
        ASSERT_EQ(r.ok, 1) << r;
        EXPECT_NEAR(r.latitude, c.latitude + c.latShift / arcSeconds, 1e-12);
    }
}

TEST_F(DatumShift, Grs80ToBesselFileFailsWith25InBothDirections) {
    Ntv2Grid grid = squareGrid(1.0f);
    std::swap(grid.majorFrom, grid.majorTo);
    std::swap(grid.minorFrom, grid.minorTo);
    ASSERT_EQ(load(grid), 0);
    EXPECT_EQ(toEtrs89(1.0, 1.0).error, 25);
    EXPECT_EQ(toDhdn90(1.0, 1.0).error, 25);
}

TEST_F(DatumShift, EllipsoidAxisOffByOneMetreOrMoreFails) {
    const struct {
        const char *name;
        double Ntv2Grid::*axis;
        double change;  // metres; axes below 2^23 m, so adding 1 is exact
        bool fits;
    } cases[] = {
        {"MAJOR_F + 1", &Ntv2Grid::majorFrom, 1.0, false},
        {"MINOR_F - 1", &Ntv2Grid::minorFrom, -1.0, false},
        {"MAJOR_T - 1", &Ntv2Grid::majorTo, -1.0, false},
        {"MINOR_T + 1", &Ntv2Grid::minorTo, 1.0, false},
        {"MAJOR_F + 0.999", &Ntv2Grid::majorFrom, 0.999, true},
        {"MINOR_T - 0.999", &Ntv2Grid::minorTo, -0.999, true},
        {"MAJOR_T not a number", &Ntv2Grid::majorTo, std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Ntv2Grid grid = squareGrid(1.0f);
        grid.*c.axis += c.change;
        ASSERT_EQ(load(grid), 0);
        EXPECT_EQ(toEtrs89(1.0, 1.0).error, c.fits ? 0 : 25);
        EXPECT_EQ(toDhdn90(1.0, 1.0).error, c.fits ? 0 : 25);
    }
}

TEST_F(DatumShift, ReferenceSystemOtherThanDhdn90OrEtrs89FailsWith9) {
    ASSERT_EQ(load(squareGrid(1.0f)), 0);
    EXPECT_EQ(shiftGeographic(1.0, 1.0, dhdn90, 5).error, 9);
    EXPECT_EQ(shiftGeographic(1.0, 1.0, 4326, etrs89).error, 9);
}

TEST_F(DatumShift, InverseEstimateLeavingTheNodeRangeFailsWith24) {
    // 1000 arc-seconds north shift: the first estimate for a point 100
    // arc-seconds north of the southern bound lies south of the grid.
    ASSERT_EQ(load(squareGrid(1000.0f)), 0);
    const double latitude = 100.0 / arcSeconds;
    EXPECT_EQ(toEtrs89(1.0, latitude).ok, 1);
    const ShiftResult r = toDhdn90(1.0, latitude);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.error, 24);
}

TEST_F(DatumShift, CellIndexBeyondTheIntegersFailsWith24) {
    // A header the load accepts (2 x 2 nodes, the count agrees), but with a
    // spacing of 1e-10 arc-seconds: the inverse's first estimate, a shift of
    // one arc-second away, lies 1e10 cells off, beyond the 32-bit integers
    // (converting such a double is undefined).
    Ntv2Grid grid;
    grid.subGrids.push_back(regularSubGrid(0.0, 1e-10, -3600.0, -3600.0 + 1e-10, 1e-10, 1e-10,
                                           [](int, int) { return NodeShift{1.0f, 0.0f}; }));
    ASSERT_EQ(load(grid), 0);
    EXPECT_EQ(toEtrs89(1.0, 0.0).ok, 1) << "one evaluation, inside the cell";
    const ShiftResult r = toDhdn90(1.0, 0.0);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.error, 24);
}

TEST_F(DatumShift, RecoversAfter24And25) {
    ASSERT_EQ(load(squareGrid(1.0f), "fitting.gsb"), 0);
    const ShiftResult fresh = toEtrs89(1.0, 1.0);
    ASSERT_EQ(fresh.ok, 1);

    EXPECT_EQ(toEtrs89(5.0, 5.0).error, 24);
    const ShiftResult after24 = toEtrs89(1.0, 1.0);
    EXPECT_EQ(after24.ok, 1) << after24;
    EXPECT_EQ(after24.latitude, fresh.latitude);

    Ntv2Grid reversed = squareGrid(1.0f);
    std::swap(reversed.majorFrom, reversed.majorTo);
    std::swap(reversed.minorFrom, reversed.minorTo);
    ASSERT_EQ(load(reversed, "reversed.gsb"), 0);
    EXPECT_EQ(toEtrs89(1.0, 1.0).error, 25);
    EXPECT_EQ(toEtrs89(1.0, 1.0).error, 25) << "the check runs again after its own failure";
    ASSERT_EQ(loadGrid(scratch.file("fitting.gsb")), 0);
    const ShiftResult after25 = toEtrs89(1.0, 1.0);
    EXPECT_EQ(after25.ok, 1) << after25;
    EXPECT_EQ(after25.latitude, fresh.latitude);
}

}  // namespace
}  // namespace tolvex::testing
