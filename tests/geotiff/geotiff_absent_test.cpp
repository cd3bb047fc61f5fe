// SPDX-License-Identifier: MIT
// A build without libtiff: a GeoTIFF grid is refused with 20, and the
// reason says that GeoTIFF grids need libtiff; NTv2 files load as ever.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "engine/grid.h"
#include "gridfiles/grid_files.h"
#include "support/scratch_directory.h"

namespace tolvex::testing {
namespace {

TEST(GeoTiffWithoutLibtiff, IsRefusedWith20SayingWhy) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("grid.tif");
    std::ofstream(path, std::ios::binary) << std::string("II*\0\x08\0\0\0", 8) << std::string(200, '\0');
    std::shared_ptr<const Grid> grid;
    std::string problem;
    EXPECT_EQ(loadGridFile(path, grid, &problem), ErrorCode::readError);
    EXPECT_FALSE(grid);
    EXPECT_NE(problem.find("GeoTIFF grids need libtiff"), std::string::npos) << problem;
    EXPECT_EQ(loadGridFile("/usr/share/proj/BETA2007.gsb", grid, &problem), ErrorCode::none)
        << "install proj-data";
    EXPECT_EQ(problem, "");
}

}  // namespace
}  // namespace tolvex::testing
