// SPDX-License-Identifier: MIT
// Heights against PROJ's vgridshift, which reads the same synthetic
// quasigeoid (as GTX and as a GeoTIFF vertical grid) with its own readers:
// ETRS89 ellipsoidal heights to DHHN2016 normal heights and back.
#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "engine/system_names.h"
#include "engine/transformer.h"
#include "gridfiles/grid_files.h"
#include "support/quasigeoid_writer.h"
#include "support/scratch_directory.h"
#include "vgrid/vertical_grid.h"

namespace tolvex {
namespace {

constexpr double degree = 3.14159265358979323846 / 180.0;

TEST(QuasigeoidAgainstProj, HeightsAgreeWithVgridshiftWithinATenthOfAMillimetre) {
    testing::ScratchDirectory dir;
    const testing::Quasigeoid q = testing::syntheticQuasigeoid();
    const std::string files[] = {dir.file("q.gtx"), dir.file("q.tif")};
    testing::writeGtx(files[0], q);
    testing::VerticalTiffLayout layout;
    layout.tileSize = 16;
    layout.compression = 8;  // DEFLATE
    testing::writeVerticalGeoTiff(files[1], q, layout);

    PJ_CONTEXT *context = proj_context_create();
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        PJ *vgridshift = proj_create(
            context, ("+proj=pipeline +step +inv +proj=vgridshift +grids=" + file + " +multiplier=1").c_str());
        ASSERT_NE(vgridshift, nullptr) << proj_context_errno_string(context, proj_context_errno(context));
        std::string problem;
        std::shared_ptr<const VerticalGrid> grid;
        ASSERT_EQ(loadQuasigeoidFile(file, grid, problem), ErrorCode::none) << problem;
        Transformer transformer;
        transformer.setQuasigeoid(grid);
        const CoordinateSystem h = lookUpSystem("etrs89+h").system;
        const CoordinateSystem normal = lookUpSystem("etrs89+dhhn2016").system;

        std::mt19937 draw(5);
        std::uniform_real_distribution<double> lon(5.5, 15.5), lat(47.0, 55.5), height(-50.0, 3000.0);
        double largest = 0.0;
        for (int i = 0; i < 2000; ++i) {
            const double x = lon(draw), y = lat(draw), z = height(draw);
            for (bool toNormal : {true, false}) {
                double xT, yT, zT;
                ASSERT_EQ(transformer.transform(toNormal ? h : normal, toNormal ? normal : h, x, y, z,
                                                xT, yT, zT),
                          ErrorCode::none);
                const PJ_COORD in = proj_coord(x * degree, y * degree, z, 0.0);
                const PJ_COORD out = proj_trans(vgridshift, toNormal ? PJ_FWD : PJ_INV, in);
                ASSERT_TRUE(std::isfinite(out.xyz.z)) << x << " " << y;
                ASSERT_NEAR(zT, out.xyz.z, 1e-4) << x << " " << y << (toNormal ? " h to H" : " H to h");
                largest = std::max(largest, std::fabs(zT - out.xyz.z));
            }
        }
        std::printf("largest difference from vgridshift: %.3g m\n", largest);
        proj_destroy(vgridshift);
    }
    proj_context_destroy(context);
}

}  // namespace
}  // namespace tolvex
