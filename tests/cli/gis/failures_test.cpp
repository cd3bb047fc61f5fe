// SPDX-License-Identifier: MIT
// Points of several strips in one layer, and points that cannot be
// converted: a failed point is reported as FILE:LAYER:FID: reason, counted,
// and its feature keeps its attributes with an empty geometry (or, where the
// format cannot hold one, is left out); no point is ever written at 0, 0.
#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "gis_datasets.h"
#include "program_run.h"
#include "support/ntv2_writer.h"
#include "support/scratch_directory.h"
#include "support/state_grid.h"

namespace tolvex::testing {
namespace {

std::string pointWkt(double x, double y) {
    return "POINT (" + std::to_string(x) + " " + std::to_string(y) + ")";
}

// One point in each of the strips 2 to 5, with their strip numbers in the
// eastings, in a layer that declares strip 3.
LayerToWrite mixedStrips() {
    LayerToWrite layer{"punkte", 31467, 1, {"streifen"}, {}};
    for (const auto &[strip, longitude] : {std::pair{2, 6.4}, {3, 9.2}, {4, 12.1}, {5, 14.6}}) {
        double x = 0.0, y = 0.0;
        EXPECT_TRUE(referenceTransform("dhdn", "gk", longitude, 51.0, x, y));
        layer.features.push_back({{std::to_string(strip)}, pointWkt(x, y)});
    }
    return layer;
}

TEST(GisFailures, MixedStripsConvertWithTheNaturalStripAndFailWithTheLayersStrip) {
    ScratchDirectory directory;
    writeDataset(directory.file("in.gpkg"), "GPKG", {mixedStrips()});
    const auto in = readDataset(directory.file("in.gpkg"));

    const ProgramRun natural = runTolvex(
        {{"--from", "gk", "-t", "utm32", "in.gpkg", "-o", "natural.gpkg"}, directory.file("")});
    ASSERT_EQ(natural.status, 0) << natural.err;
    const auto out = readDataset(directory.file("natural.gpkg"));
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].features.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        expectConverted(in[0].features[i].vertices, out[0].features[i].vertices, "gk", "utm32");

    // The layer's own CRS, strip 3, holds only the strip-3 point: the others
    // are reported, not moved to a wrong place.
    const ProgramRun declared =
        runTolvex({{"-t", "utm32", "in.gpkg", "-o", "declared.gpkg"}, directory.file("")});
    EXPECT_EQ(declared.status, 1);
    EXPECT_EQ(declared.err,
              "in.gpkg:punkte:1: coordinate outside the NTv2 grid\n"
              "in.gpkg:punkte:3: coordinate outside the NTv2 grid\n"
              "in.gpkg:punkte:4: coordinate outside the NTv2 grid\n"
              "3 of 4 features not transformed (written without geometry)\n");
    const auto strip3 = readDataset(directory.file("declared.gpkg"));
    ASSERT_EQ(strip3[0].features.size(), 4u);
    EXPECT_EQ(strip3[0].features[0].vertices.size(), 0u);
    expectConverted(in[0].features[1].vertices, strip3[0].features[1].vertices, "gk3", "utm32");
}

// Lines (a Shapefile holds one geometry type): one with a vertex of strip 2
// in a strip-3 layer, one south of the grid, and one with such a vertex
// between good ones.
const LayerToWrite withFailures{
    "linien",
    31467,
    2,
    {"nummer", "bemerkung"},
    {{{"1", "gut"}, "LINESTRING (3544876.512 5712345.12,3545012.874 5712401.903)"},
     {{"2", "Streifen 2"}, "LINESTRING (2500000 5500000,2500100 5500100)"},
     {{"3", "südlich"}, "LINESTRING (3200000 5000000,3200100 5000100)"},
     {{"4", "Mitte"},
      "LINESTRING (3544876.512 5712345.12,3200000 5000000,3545012.874 5712401.903)"},
     {{"5", "gut"}, "LINESTRING (3545012.874 5712401.903,3545100 5712500)"}}};

struct OutputCase {
    const char *output;
    std::vector<std::string> arguments;  // before the input
    bool keepsFailed;                    // the format holds a feature without geometry
    std::vector<std::string> openOptions;
};

const OutputCase outputCases[] = {
    {"out.gpkg", {}, true, {}},
    {"out.shp", {}, true, {}},
    {"out.geojson", {}, true, {}},
    {"out.csv", {}, true, {"KEEP_GEOM_COLUMNS=NO"}},
    // GDAL's DXF writer puts an empty point at 0, 0, its FlatGeobuf writer
    // drops a feature without geometry.
    {"out.dxf", {}, false, {}},
    {"out.fgb", {}, false, {}},
};

void PrintTo(const OutputCase &output, std::ostream *out) { *out << output.output; }

class GisFailedPoints : public ::testing::TestWithParam<OutputCase> {};

TEST_P(GisFailedPoints, ReportedCountedAndNeverAtZero) {
    const OutputCase &output = GetParam();
    ScratchDirectory directory;
    writeDataset(directory.file("in.gpkg"), "GPKG", {withFailures});
    std::vector<std::string> arguments = output.arguments;
    arguments.insert(arguments.end(), {"-t", "utm32", "in.gpkg", "-o", output.output});
    const ProgramRun run = runTolvex({arguments, directory.file("")});
    EXPECT_EQ(run.status, 1);
    const std::string kept = output.keepsFailed
                                 ? "written without geometry"
                                 : std::string("left out: ") +
                                       (std::string(output.output) == "out.dxf" ? "DXF"
                                                                                : "FlatGeobuf") +
                                       " holds no feature without geometry";
    // DXF cannot hold the two text fields.
    const std::string fieldWarnings =
        std::string(output.output) == "out.dxf"
            ? "tolvex: DXF cannot hold the field \"nummer\" of layer \"linien\"; it is left out\n"
              "tolvex: DXF cannot hold the field \"bemerkung\" of layer \"linien\"; it is left "
              "out\n"
            : "";
    EXPECT_EQ(run.err, fieldWarnings +
                           "in.gpkg:linien:2: coordinate outside the NTv2 grid\n"
                           "in.gpkg:linien:3: coordinate outside the NTv2 grid\n"
                           "in.gpkg:linien:4: coordinate outside the NTv2 grid\n"
                           "3 of 5 features not transformed (" + kept + ")\n");

    const auto out = readDataset(directory.file(output.output), output.openOptions);
    ASSERT_EQ(out.size(), 1u);
    const auto &features = out[0].features;
    ASSERT_EQ(features.size(), output.keepsFailed ? 5u : 2u);
    for (const FeatureRead &feature : features) {
        for (const Vertex &vertex : feature.vertices)
            EXPECT_TRUE(std::fabs(vertex.x) > 1000.0 && std::fabs(vertex.y) > 1000.0)
                << vertex.x << " " << vertex.y;
        if (!output.keepsFailed) continue;
        const std::string number = feature.fields.at("nummer");
        const bool failed = number == "2" || number == "3" || number == "4";
        EXPECT_EQ(feature.vertices.size(), failed ? 0u : 2u) << number;
        if (number == "3") {
            EXPECT_EQ(feature.fields.at("bemerkung"), "südlich");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, GisFailedPoints, ::testing::ValuesIn(outputCases),
                         [](const ::testing::TestParamInfo<OutputCase> &info) {
                             std::string name = info.param.output;
                             return name.substr(name.find('.') + 1);
                         });

// GDAL's DXF writer turns an empty point into one at 0, 0.
TEST(GisFailures, DxfLeavesAFailedPointOut) {
    ScratchDirectory directory;
    writeDataset(directory.file("in.gpkg"), "GPKG",
                 {{"punkte",
                   31467,
                   1,
                   {},
                   {{{}, "POINT (3544876.512 5712345.12)"}, {{}, "POINT (2500000 5500000)"}}}});
    const ProgramRun run =
        runTolvex({{"-t", "utm32", "in.gpkg", "-o", "out.dxf"}, directory.file("")});
    EXPECT_EQ(run.status, 1);
    const auto out = readDataset(directory.file("out.dxf"));
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].features.size(), 1u);
    EXPECT_EQ(out[0].features[0].wkt.substr(0, 5), "POINT");
    EXPECT_GT(out[0].features[0].vertices.at(0).x, 500000.0);
}

// The empty geometry of a failed feature is of the failed geometry's own
// kind, Z and M included, as the geometry core writes it: GDAL's factory
// makes it flat (a LINESTRING M came out as LINESTRING EMPTY).
TEST(GisFailures, AFailedFeatureKeepsTheZAndMOfItsGeometry) {
    struct Case {
        LayerToWrite layer;
        const char *empty;  // ISO WKT
    };
    const Case cases[] = {
        {{"punkte", 31467, static_cast<int>(wkbPoint25D), {}, {{{}, "POINT Z (3200000 5000000 7)"}}},
         "POINT Z EMPTY"},
        {{"linien", 31467, wkbLineStringM, {},
          {{{}, "LINESTRING M (3544876.512 5712345.12 1,3200000 5000000 2)"}}},
         "LINESTRING M EMPTY"},
        {{"flaechen", 31467, wkbPolygonZM, {},
          {{{}, "POLYGON ZM ((3200000 5000000 1 2,3200100 5000000 1 2,3200100 5000100 1 2,"
                "3200000 5000000 1 2))"}}},
         "POLYGON ZM EMPTY"},
    };
    ScratchDirectory directory;
    std::vector<LayerToWrite> layers;
    for (const Case &c : cases) layers.push_back(c.layer);
    writeDataset(directory.file("in.gpkg"), "GPKG", layers);
    const ProgramRun run =
        runTolvex({{"-t", "utm32", "in.gpkg", "-o", "out.gpkg"}, directory.file("")});
    EXPECT_EQ(run.status, 1) << run.err;
    GDALDatasetUniquePtr out(GDALDataset::Open(directory.file("out.gpkg").c_str(),
                                               GDAL_OF_VECTOR | GDAL_OF_READONLY));
    ASSERT_TRUE(out);
    OGRWktOptions iso;
    iso.variant = wkbVariantIso;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layer.name);
        OGRLayer *layer = out->GetLayerByName(c.layer.name.c_str());
        ASSERT_TRUE(layer);
        const OGRFeatureUniquePtr feature(layer->GetNextFeature());
        ASSERT_TRUE(feature && feature->GetGeometryRef());
        EXPECT_EQ(feature->GetGeometryRef()->exportToWkt(iso), c.empty);
    }
}

// A grid for another datum is refused by name before the output is made,
// as on the text path: no file of features without geometry.
TEST(GisFailures, AGridForAnotherDatumIsRefusedBeforeTheOutputIsMade) {
    ScratchDirectory directory;
    writeDataset(directory.file("in.gpkg"), "GPKG", {withFailures});
    Ntv2Grid pulkovo = state::grid();
    pulkovo.majorFrom = 6378245.0, pulkovo.minorFrom = 6356863.019;
    writeNtv2File(directory.file("pulkovo.gsb"), pulkovo);
    writeFileBytes(directory.file("kept.gpkg"), "kept");
    const std::string refused =
        "tolvex: the grid pulkovo.gsb does not fit DHDN90 to ETRS89: its shifts start from an "
        "ellipsoid of semi-major axis 6378245 m (Krassowsky?), not DHDN90's Bessel ellipsoid\n";
    for (const char *output : {"new.gpkg", "kept.gpkg"}) {
        SCOPED_TRACE(output);
        const ProgramRun run = runTolvex({{"--grid", "/usr/share/proj/BETA2007.gsb", "--grid",
                                           "pulkovo.gsb", "-t", "utm32", "--overwrite", "in.gpkg",
                                           "-o", output},
                                          directory.file("")});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, refused);
    }
    EXPECT_FALSE(std::filesystem::exists(directory.file("new.gpkg")));
    EXPECT_EQ(readFileBytes(directory.file("kept.gpkg")), "kept");
}

// A latitude beyond a pole, and a natural-zone UTM easting without its zone
// number (zone 0, beyond the date line), are no points: the text path and
// the Python package refuse them, and so must GIS files, not project them
// to a northing of 10556 km or a place west of America.
TEST(GisFailures, CoordinatesThatNoPointHasFailAsOnTheTextPath) {
    struct Case {
        LayerToWrite layer;
        std::vector<std::string> systems;
    };
    const Case cases[] = {
        {{"grad", 4258, 1, {}, {{{}, "POINT (9 95)"}, {{}, "POINT (9 51)"}}}, {"-t", "utm32"}},
        {{"zonen", 0, 1, {}, {{{}, "POINT (500000 5700000)"}, {{}, "POINT (32500000 5700000)"}}},
         {"--from", "utm", "-t", "etrs89"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layer.name);
        ScratchDirectory directory;
        writeDataset(directory.file("in.gpkg"), "GPKG", {c.layer});
        std::vector<std::string> arguments = c.systems;
        arguments.insert(arguments.end(), {"in.gpkg", "-o", "out.gpkg"});
        const ProgramRun run = runTolvex({arguments, directory.file("")});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "in.gpkg:" + c.layer.name +
                               ":1: invalid coordinates\n"
                               "1 of 2 features not transformed (written without geometry)\n");
        const auto out = readDataset(directory.file("out.gpkg"));
        ASSERT_EQ(out.size(), 1u);
        ASSERT_EQ(out[0].features.size(), 2u);
        EXPECT_EQ(out[0].features[0].vertices.size(), 0u);
        EXPECT_EQ(out[0].features[1].vertices.size(), 1u);
    }
}

TEST(GisFailures, StrictStopsAtTheFirstFailureWithItsReasonInGerman) {
    ScratchDirectory directory;
    writeDataset(directory.file("in.gpkg"), "GPKG", {withFailures});
    const ProgramRun run = runTolvex(
        {{"--strict", "--lang", "de", "-t", "utm32", "in.gpkg", "-o", "out.gpkg"},
         directory.file("")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "in.gpkg:linien:2: Koordinate außerhalb des Bereichs der NTv2 Gitterdatei\n");
    const auto out = readDataset(directory.file("out.gpkg"));
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].features.size(), 1u);
    EXPECT_EQ(out[0].features[0].fields.at("nummer"), "1");
}

}  // namespace
}  // namespace tolvex::testing
