// SPDX-License-Identifier: MIT
// A chain of a synthetic state grid (with a child sub-grid) and BeTA2007
// against PROJ given the same list of grids (hgridshift +grids=A,B): within
// 0.1 mm everywhere over and around the state grid, forward and inverse,
// along every edge of the state grid and of its child included, down to a
// ten-thousandth of a degree from the edge.  The inverse near an edge, whose
// estimate leaves the sub-grid it started in, shows that the chain moves on
// to the grid PROJ moves on to.  The state grid written as GeoTIFF, in the
// layouts the tests use, is read by PROJ as the same grid.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/grid.h"
#include "engine/grid_chain.h"
#include "engine/transformer.h"
#include "gridfiles/grid_files.h"
#include "proj_reference.h"
#include "support/geotiff_writer.h"
#include "support/ntv2_writer.h"
#include "support/scratch_directory.h"
#include "support/state_grid.h"

namespace tolvex::testing {
namespace {

const std::string beta2007Path = BETA2007_GRID;
const CoordinateSystem dhdn90{6, 162, 0, false}, etrs89{6, 163, 0, false};
constexpr double toleranceMetres = 1e-4;

double metresApart(LonLat a, LonLat b) {
    const double degree = 111200.0;
    const double north = (b.lat - a.lat) * degree;
    const double east = (b.lon - a.lon) * degree * std::cos(a.lat * 3.141592653589793 / 180.0);
    return std::hypot(north, east);
}

class GridChainConformance : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(beta2007Path))
            << beta2007Path << " is missing: install the Debian package proj-data";
        statePath = scratch.file("state.gsb");
        writeNtv2File(statePath, state::grid());
        chainWithPath(statePath);
    }

    // The chain of the state grid at `path` and BeTA2007, ours and PROJ's.
    void chainWithPath(const std::string &path) {
        std::shared_ptr<const Grid> stateGrid, beta;
        std::string problem;
        ASSERT_EQ(loadGridFile(path, stateGrid, &problem), ErrorCode::none) << problem;
        ASSERT_EQ(Grid::load(beta2007Path.c_str(), beta), ErrorCode::none);
        chain = std::make_shared<GridChain>(std::vector{stateGrid, beta});
        proj = std::make_unique<ProjReference>(path + "," + beta2007Path);
    }

    // Both shifts of `point` one way; false with a message when they are
    // further apart than 0.1 mm or only one fails.
    ::testing::AssertionResult agree(LonLat point, bool forward) {
        Transformer transformer(chain);
        LonLat ours{};
        const ErrorCode error = transformer.transform(forward ? dhdn90 : etrs89,
                                                      forward ? etrs89 : dhdn90, point.lon,
                                                      point.lat, ours.lon, ours.lat);
        if (error != ErrorCode::none)
            return ::testing::AssertionFailure() << "the chain fails with " << int(error);
        const LonLat theirs = proj->shiftDatum(point, forward);
        const double apart = metresApart(ours, theirs);
        if (apart > toleranceMetres)
            return ::testing::AssertionFailure()
                   << apart * 1000 << " mm from PROJ (grid " << transformer.gridUsed() << ")";
        return ::testing::AssertionSuccess();
    }

    ScratchDirectory scratch;
    std::string statePath;
    std::shared_ptr<const GridChain> chain;
    std::unique_ptr<ProjReference> proj;
};

TEST_F(GridChainConformance, AgreesWithProjOverAndAroundTheStateGrid) {
    int points = 0;
    for (double lon = 7.6031; lon < 9.4; lon += 0.0173) {
        for (double lat = 48.1017; lat < 49.9; lat += 0.0161) {
            for (bool forward : {true, false}) {
                ASSERT_TRUE(agree({lon, lat}, forward))
                    << lon << " " << lat << (forward ? " forward" : " inverse");
                ++points;
            }
        }
    }
    EXPECT_GT(points, 20000);
}

// The GeoTIFF writer of the tests lays grids out as PROJ reads them: the
// state grid as GeoTIFF agrees with PROJ reading the same file.
TEST_F(GridChainConformance, ProjReadsTheTestsGeoTiffGridsAsTheSameGrid) {
    const GeoTiffLayout layouts[] = {
        {.tileSize = 16, .compression = COMPRESSION_ADOBE_DEFLATE},
        {.lonPositiveEast = false, .rowsPerStrip = 4, .pixelIsArea = true},
        {.scaledUint16 = true, .separatePlanes = false, .accuracySamples = 2},
    };
    int layout = 0;
    for (const GeoTiffLayout &l : layouts) {
        SCOPED_TRACE(layout);
        const std::string path = scratch.file("state" + std::to_string(layout++) + ".tif");
        writeGeoTiff(path, state::grid(), l);
        chainWithPath(path);
        for (double lon = 7.9123; lon < 9.1; lon += 0.0417)
            for (double lat = 48.4119; lat < 49.6; lat += 0.0391)
                for (bool forward : {true, false}) ASSERT_TRUE(agree({lon, lat}, forward)) << lon << " " << lat;
    }
}

TEST_F(GridChainConformance, AgreesWithProjAcrossEveryEdge) {
    struct Edge {
        const char *name;
        bool meridian;  // along a meridian (east or west edge) or a parallel
        double at;      // its longitude or latitude
        double from, to;  // its extent along
    };
    const Edge edges[] = {
        {"west", true, state::west, state::south, state::north},
        {"east", true, state::east, state::south, state::north},
        {"south", false, state::south, state::west, state::east},
        {"north", false, state::north, state::west, state::east},
        {"child west", true, state::childWest, state::childSouth, state::childNorth},
        {"child east", true, state::childEast, state::childSouth, state::childNorth},
        {"child south", false, state::childSouth, state::childWest, state::childEast},
        {"child north", false, state::childNorth, state::childWest, state::childEast},
    };
    for (const Edge &e : edges) {
        for (double share : {0.137, 0.5, 0.871}) {
            const double along = e.from + share * (e.to - e.from);
            for (double offset : {-0.01, -0.002, -0.001, -0.0005, -0.0001, 0.0001, 0.0005, 0.001,
                                  0.002, 0.01}) {
                const double across = e.at + offset;
                const LonLat point = e.meridian ? LonLat{across, along} : LonLat{along, across};
                for (bool forward : {true, false}) {
                    EXPECT_TRUE(agree(point, forward))
                        << e.name << " edge at " << along << ", " << offset << " degrees across, "
                        << (forward ? "forward" : "inverse");
                }
            }
        }
    }
}

}  // namespace
}  // namespace tolvex::testing
