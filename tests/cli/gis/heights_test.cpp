// SPDX-License-Identifier: MIT
// Heights in GIS files: Z through the quasigeoid with the engine's bits, the
// text path's and PROJ's vgridshift on the same synthetic quasigeoid; the
// source's heights from the layer's CRS (EPSG:4937, a compound CRS with
// EPSG:7837), the output declaring its own; features that cannot take their
// heights failed alone, and the command lines that are refused.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>
#include <proj.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/system_names.h"
#include "engine/transformer.h"
#include "gis_datasets.h"
#include "program_run.h"
#include "support/quasigeoid_writer.h"
#include "support/scratch_directory.h"
#include "vgrid/vertical_formats.h"

namespace tolvex::testing {
namespace {

// The CRS of the first layer of `path`: its horizontal EPSG code and the
// vertical part's (0 for none), or 4937 with no vertical part for ETRS89 3D.
struct DeclaredCrs {
    int horizontal = 0, vertical = 0;
};
DeclaredCrs declaredCrs(const std::string &path) {
    GDALAllRegister();
    GDALDatasetUniquePtr data(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR));
    EXPECT_TRUE(data) << path;
    if (!data || data->GetLayerCount() == 0) return {};
    const OGRSpatialReference *crs = data->GetLayer(0)->GetSpatialRef();
    if (!crs) return {};
    OGRSpatialReference identified(*crs);
    identified.AutoIdentifyEPSG();
    auto code = [&](const char *node) {
        const char *value = identified.GetAuthorityCode(node);
        return value ? std::atoi(value) : 0;
    };
    if (identified.IsCompound()) return {code("COMPD_CS|PROJCS"), code("COMPD_CS|VERT_CS")};
    return {code(nullptr), 0};
}

class GisHeights : public ::testing::Test {
protected:
    void SetUp() override {
        writeGtx(scratch.file("q.gtx"), syntheticQuasigeoid());
        std::string problem;
        ASSERT_EQ(readGtxFile(scratch.file("q.gtx").c_str(), grid, problem), ErrorCode::none);
    }
    // In the scratch folder, no quasigeoid from the caller's environment.
    ProgramRun tolvex(std::vector<std::string> arguments) {
        return runTolvex({std::move(arguments), scratch.file(""), "/dev/null",
                          {"HOME=" + scratch.file(""), "XDG_DATA_HOME=" + scratch.file("data"),
                           "TOLVEX_GRID_PATH=" + scratch.file("none")}});
    }
    // The engine's point with its height, as every path must give it.
    Vertex engine(const char *from, const char *to, const Vertex &v) {
        Transformer transformer;
        transformer.setQuasigeoid(grid);
        Vertex out{0, 0, 0, 0};
        EXPECT_EQ(transformer.transform(lookUpSystem(from).system, lookUpSystem(to).system, v.x,
                                        v.y, v.z, out.x, out.y, out.z),
                  ErrorCode::none);
        return out;
    }

    ScratchDirectory scratch;
    std::shared_ptr<const VerticalGrid> grid;
};

void expectSameBits(const Vertex &got, const Vertex &expected) {
    EXPECT_EQ(got.x, expected.x);
    EXPECT_EQ(got.y, expected.y);
    EXPECT_EQ(got.z, expected.z);
}

TEST_F(GisHeights, ZGoesThroughTheQuasigeoidAsTheTextPathAndVgridshiftGiveIt) {
    std::mt19937_64 draw(11);
    std::uniform_real_distribution<double> lon(6.0, 15.0), lat(47.5, 55.0), h(-10.0, 2500.0);
    std::vector<Vertex> points;
    LayerToWrite layer{"pts", 4937, 0, {"id"}, {}};
    std::string text;
    for (int i = 0; i < 40; ++i) {
        const Vertex v{lon(draw), lat(draw), h(draw), 0.0};
        points.push_back(v);
        char wkt[160], line[160];
        std::snprintf(wkt, sizeof wkt, "POINT Z (%.17g %.17g %.17g)", v.x, v.y, v.z);
        std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", v.x, v.y, v.z);
        layer.features.push_back({{std::to_string(i)}, wkt});
        text += line;
    }
    // A line's vertices take their heights as points do.
    layer.features.push_back({{"line"}, "LINESTRING Z (9.5 51.25 200,9.6 51.3 210,9.7 51.2 190)"});
    writeDataset(scratch.file("in.gpkg"), "GPKG", {layer});
    writeFileBytes(scratch.file("in.txt"), text);

    const ProgramRun gis = tolvex({"-t", "utm32+dhhn2016", "--geoid", "q.gtx", "in.gpkg", "-o",
                                   "out.gpkg"});
    ASSERT_EQ(gis.status, 0) << gis.err;
    const ProgramRun textPath = tolvex({"-q", "-f", "etrs89+h", "-t", "utm32+dhhn2016", "--geoid",
                                        "q.gtx", "-p", "17", "in.txt"});
    ASSERT_EQ(textPath.status, 0) << textPath.err;

    PJ_CONTEXT *context = proj_context_create();
    PJ *vgridshift = proj_create(
        context, ("+proj=pipeline +step +inv +proj=vgridshift +grids=" + scratch.file("q.gtx") +
                  " +multiplier=1")
                     .c_str());
    ASSERT_NE(vgridshift, nullptr) << proj_context_errno_string(context, proj_context_errno(context));

    const auto converted = readDataset(scratch.file("out.gpkg"));
    ASSERT_EQ(converted.size(), 1u);
    ASSERT_EQ(converted[0].features.size(), points.size() + 1);
    std::istringstream lines(textPath.out);
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        ASSERT_EQ(converted[0].features[i].vertices.size(), 1u);
        const Vertex &got = converted[0].features[i].vertices[0];
        expectSameBits(got, engine("etrs89+h", "utm32+dhhn2016", points[i]));
        Vertex fromText{0, 0, 0, 0};
        ASSERT_TRUE(lines >> fromText.x >> fromText.y >> fromText.z);
        expectSameBits(got, fromText);
        PJ_COORD in = proj_coord(points[i].x * M_PI / 180.0, points[i].y * M_PI / 180.0,
                                 points[i].z, 0.0);
        EXPECT_NEAR(got.z, proj_trans(vgridshift, PJ_FWD, in).xyz.z, 5e-12);
    }
    proj_destroy(vgridshift);
    proj_context_destroy(context);
    const auto &line = converted[0].features.back().vertices;
    ASSERT_EQ(line.size(), 3u);
    expectSameBits(line[2], engine("etrs89+h", "utm32+dhhn2016", {9.7, 51.2, 190.0, 0.0}));

    // Back: the compound CRS gives the source's heights.
    const ProgramRun back = tolvex({"-t", "etrs89+h", "--geoid", "q.gtx", "out.gpkg", "-o",
                                    "back.gpkg"});
    ASSERT_EQ(back.status, 0) << back.err;
    const auto returned = readDataset(scratch.file("back.gpkg"));
    ASSERT_EQ(returned.size(), 1u);
    const Vertex &first = converted[0].features[0].vertices[0];
    expectSameBits(returned[0].features[0].vertices[0],
                   engine("utm32+dhhn2016", "etrs89+h", first));
    EXPECT_NEAR(returned[0].features[0].vertices[0].z, points[0].z, 1e-9);
}

TEST_F(GisHeights, TheOutputDeclaresItsHeightsWhereTheFormatHoldsThem) {
    writeDataset(scratch.file("in.gpkg"), "GPKG",
                 {{"pts", 4937, 0, {"id"}, {{{"1"}, "POINT Z (9.5 51.25 200)"}}}});
    struct Case {
        const char *output;
        DeclaredCrs crs;
    } cases[] = {
        {"out.gpkg", {25832, 7837}},
        {"out.shp", {25832, 7837}},
        {"out.fgb", {25832, 7837}},
        {"out.geojson", {25832, 7837}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output);
        const ProgramRun run =
            tolvex({"-t", "EPSG:25832+7837", "--geoid", "q.gtx", "in.gpkg", "-o", c.output});
        ASSERT_EQ(run.status, 0) << run.err;
        const DeclaredCrs crs = declaredCrs(scratch.file(c.output));
        EXPECT_EQ(crs.horizontal, c.crs.horizontal);
        EXPECT_EQ(crs.vertical, c.crs.vertical);
    }
    // GML names the horizontal CRS alone, as the README says.
    const ProgramRun gml = tolvex({"-t", "EPSG:25832+7837", "--geoid", "q.gtx", "in.gpkg", "-o",
                                   "out.gml", "--format", "GML"});
    ASSERT_EQ(gml.status, 0) << gml.err;
    std::ifstream gmlFile(scratch.file("out.gml"));
    const std::string gmlText((std::istreambuf_iterator<char>(gmlFile)),
                              std::istreambuf_iterator<char>());
    EXPECT_NE(gmlText.find("srsName=\"urn:ogc:def:crs:EPSG::25832\""), std::string::npos);
    EXPECT_EQ(gmlText.find("7837"), std::string::npos);

    // The Shapefile's .prj, which has no authority codes, read back as source.
    const ProgramRun back = tolvex({"-t", "etrs89+h", "--geoid", "q.gtx", "out.shp", "-o",
                                    "back.gpkg"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(declaredCrs(scratch.file("back.gpkg")).horizontal, 4937);
    const auto returned = readDataset(scratch.file("back.gpkg"));
    ASSERT_EQ(returned.size(), 1u);
    EXPECT_NEAR(returned[0].features.at(0).vertices.at(0).z, 200.0, 1e-9);
}

TEST_F(GisHeights, FeaturesThatCannotTakeTheirHeightsFailAloneAndBadCommandLinesAreRefused) {
    writeDataset(scratch.file("in.gpkg"), "GPKG",
                 {{"pts", 4937, 0, {"id"},
                   {{{"1"}, "POINT Z (9.5 51.25 200)"},
                    {{"2"}, "POINT Z (20 51 100)"},
                    {{"3"}, "POINT (9.5 51.25)"},
                    {{"4"}, "LINESTRING Z (9.5 51.25 1,20 51 1)"}}}});
    const ProgramRun run = tolvex({"-t", "utm32+dhhn2016", "--geoid", "q.gtx", "in.gpkg", "-o",
                                   "out.gpkg"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("in.gpkg:pts:2: point outside the quasigeoid"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("in.gpkg:pts:3: the geometry has no Z, and the conversion changes "
                           "heights"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("in.gpkg:pts:4: point outside the quasigeoid"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("3 of 4 features not transformed"), std::string::npos) << run.err;
    const auto out = readDataset(scratch.file("out.gpkg"));
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].features.size(), 4u);
    EXPECT_EQ(out[0].features[0].vertices.size(), 1u);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_TRUE(out[0].features[i].vertices.empty()) << i;

    // A target without a height part converts the plan and copies Z, as
    // for a layer of any other CRS.
    const ProgramRun planOnly = tolvex({"-t", "utm32", "in.gpkg", "-o", "plan-only.gpkg"});
    EXPECT_EQ(planOnly.status, 0) << planOnly.err;
    const auto copied = readDataset(scratch.file("plan-only.gpkg"));
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0].features.at(0).vertices.at(0).z, 200.0);

    writeDataset(scratch.file("plan.gpkg"), "GPKG",
                 {{"flat", 4258, 0, {"id"}, {{{"1"}, "POINT Z (9.5 51.25 200)"}}}});
    struct Refusal {
        std::vector<std::string> arguments;
        int status;
        const char *words;
    } refusals[] = {
        {{"-t", "utm32+dhhn2016", "in.gpkg", "-o", "a.gpkg"}, 1, "CC BY 4.0"},
        {{"-t", "utm32+dhhn2016", "--geoid", "q.gtx", "plan.gpkg", "-o", "b.gpkg"}, 2,
         "both need a height part"},
        {{"-f", "etrs89+dhhn2016", "-t", "etrs89+h", "--geoid", "q.gtx", "in.gpkg", "-o",
          "c.gpkg"},
         2, "contradicts the heights of the CRS"},
        {{"-t", "utm32+h", "--geoid", "q.gtx", "in.gpkg", "-o", "d.gpkg"}, 2,
         "has no EPSG CRS"},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.arguments.back());
        const ProgramRun refused = tolvex(r.arguments);
        EXPECT_EQ(refused.status, r.status) << refused.err;
        EXPECT_NE(refused.err.find(r.words), std::string::npos) << refused.err;
        EXPECT_FALSE(std::ifstream(scratch.file(r.arguments.back())).good());
    }
}

}  // namespace
}  // namespace tolvex::testing
