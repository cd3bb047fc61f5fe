// SPDX-License-Identifier: MIT
// Geometries as the formats hold them: longitude first for geographic
// targets, whatever axis order the EPSG definition gives; Z and M values
// kept; curves kept as curves, with their control points moved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gis_datasets.h"
#include "program_run.h"
#include "support/scratch_directory.h"

namespace tolvex::testing {
namespace {

// Checks what a conversion must preserve in the geometry itself, apart from the file format. A
// table of geographic targets shares one test, which looks at the axis order in GeoPackage and
// GeoJSON outputs; a second test sends points, lines, curves and surfaces with different
// dimensions through a GeoPackage. Both read input and output back through GDAL and pair the
// features by position.
const LayerToWrite gk3Points{"punkte", 31467, 1, {"nummer"},
                          {{{"1"}, "POINT (3544876.512 5712345.12)"},
                           {{"2"}, "POINT (3567000 5650000)"}}};

// One geographic target written to one format; input and source system are the same for all cases.
struct GeographicCase {
    const char *to;
    int epsg;
    const char *output;
    // Passed on to expectConverted: 0 for GeoPackage, which stores binary doubles, and 1e-12 for
    // GeoJSON, which stores decimal text.
    double tolerance;
};

const GeographicCase geographicCases[] = {
    {"etrs89", 4258, "out.gpkg", 0.0},
    {"wgs84", 4326, "out.gpkg", 0.0},
    {"dhdn", 4314, "out.gpkg", 0.0},
    {"etrs89", 4258, "out.geojson", 1e-12},
    {"wgs84", 4326, "out.geojson", 1e-12},
};

class GisGeographic : public ::testing::TestWithParam<GeographicCase> {};

TEST_P(GisGeographic, LongitudeFirst) {
    const GeographicCase &c = GetParam();
    ScratchDirectory directory;
    writeDataset(directory.file("in.gpkg"), "GPKG", {gk3Points});
    const ProgramRun run =
        runTolvex({{"-t", c.to, "in.gpkg", "-o", c.output}, directory.file("")});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto in = readDataset(directory.file("in.gpkg"));
    const auto out = readDataset(directory.file(c.output));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].epsg, c.epsg);
    ASSERT_EQ(out[0].features.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // at() throws on an empty geometry, so a point that was lost cannot pass unnoticed.
        const Vertex &point = out[0].features[i].vertices.at(0);
        // The two ranges do not overlap, so swapped axes fail. The first point lies 44876 m east
        // of the 9 degree meridian, about 9.6 degrees east, at about 51.5 degrees north.
        EXPECT_TRUE(point.x > 9.0 && point.x < 10.0 && point.y > 50.0 && point.y < 52.0)
            << point.x << " " << point.y;
        expectConverted(in[0].features[i].vertices, out[0].features[i].vertices, "gk3", c.to,
                        c.tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, GisGeographic, ::testing::ValuesIn(geographicCases),
                         [](const ::testing::TestParamInfo<GeographicCase> &info) {
                             // The extension is part of the name, as in etrs89_gpkg and
                             // etrs89_geojson; the target alone would occur twice, and GoogleTest
                             // needs unique names.
                             std::string output = info.param.output;
                             return std::string(info.param.to) + "_" +
                                    output.substr(output.find('.') + 1);
                         });

TEST(GisGeometries, ZAndMKeptCurvesKeptWithTheirControlPointsMoved) {
    ScratchDirectory directory;
    // Each dimension occurs: Z alone, M alone, both, and neither. The curves occur alone, joined
    // with a straight part, and as the edge of a surface.
    const LayerToWrite shapes{
        "formen",
        31467,
        0,  // any geometry type
        {"art"},
        {{{"punkt zm"}, "POINT ZM (3544876.512 5712345.12 101.25 7)"},
         {{"linie m"}, "LINESTRING M (3544800 5712300 0,3544900 5712300 12.5)"},
         {{"bogen z"}, "CIRCULARSTRING Z (3544800 5712300 1,3544850 5712350 2,3544900 5712300 3)"},
         {{"zusammengesetzt"},
          "COMPOUNDCURVE (CIRCULARSTRING (3544800 5712300,3544850 5712350,3544900 5712300),"
          "(3544900 5712300,3544900 5712200))"},
         {{"kurvenflaeche"},
          "CURVEPOLYGON (CIRCULARSTRING (3544800 5712300,3544850 5712350,3544900 5712300,"
          "3544850 5712250,3544800 5712300))"},
         {{"mehrteilig zm"},
          "MULTIPOLYGON ZM (((3544800 5712300 1 2,3544900 5712300 3 4,3544900 5712400 5 6,"
          "3544800 5712300 1 2)))"}}};
    writeDataset(directory.file("in.gpkg"), "GPKG", {shapes});
    const ProgramRun run =
        runTolvex({{"-t", "utm32", "in.gpkg", "-o", "out.gpkg"}, directory.file("")});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto in = readDataset(directory.file("in.gpkg"));
    const auto out = readDataset(directory.file("out.gpkg"));
    ASSERT_EQ(out.size(), 1u);
    // Must stop on a mismatch, since the loop indexes the output by the input's count.
    ASSERT_EQ(out[0].features.size(), in[0].features.size());
    for (std::size_t i = 0; i < in[0].features.size(); ++i) {
        const FeatureRead &original = in[0].features[i], &converted = out[0].features[i];
        SCOPED_TRACE(original.wkt);
        // The type with its dimensions: "CIRCULARSTRING Z (", "POINT ZM (".
        EXPECT_EQ(converted.wkt.substr(0, converted.wkt.find('(')),
                  original.wkt.substr(0, original.wkt.find('(')));
        // Vertices are compared one for one. The arc from 3544800 over 3544850 to 3544900 must
        // keep its three control points; cut into short segments, it would already fail the type
        // check above as a LINESTRING.
        expectConverted(original.vertices, converted.vertices, "gk3", "utm32");
    }
}

}  // namespace
}  // namespace tolvex::testing
