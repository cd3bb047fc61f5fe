// SPDX-License-Identifier: MIT
// Which system converts a layer: its CRS when that is one of the tool's
// systems, --from where the layer has none, both when they agree, and an
// error naming both when they do not; and a target that one CRS can hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gis_datasets.h"
#include "program_run.h"
#include "support/scratch_directory.h"

namespace tolvex::testing {
namespace {

struct SourceCase {
    const char *name;
    int layerEpsg;        // 0: the layer has no CRS
    const char *from;     // "" for no --from
    const char *wkt;      // the layer's one point
    const char *to;
    const char *usedSystem;  // the system that converts it, "" when the run is refused
    const char *message;     // the refusal
};

#define GK3_POINT "POINT (3544876.512 5712345.12)"
#define UTM32Z_POINT "POINT (32544784.975 5710499.646)"
#define UTM32_POINT "POINT (544784.975 5710499.646)"

const SourceCase sourceCases[] = {
    {"DeclaredStrip", 31467, "", GK3_POINT, "utm32", "gk3", ""},
    {"DeclaredEastingFirstVariant", 5677, "", GK3_POINT, "utm32", "gk3", ""},
    {"DeclaredZoneWithNumber", 4647, "", UTM32Z_POINT, "gk3", "utm32z", ""},
    {"NoCrsNoFrom", 0, "", GK3_POINT, "utm32", "",
     "tolvex: layer \"p\" has no CRS: name its system with --from\n"},
    {"NoCrsFrom", 0, "gk3", GK3_POINT, "utm32", "gk3", ""},
    {"FromAgrees", 31467, "EPSG:31467", GK3_POINT, "utm32", "gk3", ""},
    {"NaturalStripOverDeclaredStrip", 31467, "gk", GK3_POINT, "utm32", "gk", ""},
    {"NaturalZoneOverZoneWithNumber", 4647, "utm", UTM32Z_POINT, "gk3", "utm", ""},
    {"OtherStripContradicts", 31467, "gk4", GK3_POINT, "utm32", "",
     "tolvex: --from gk4 contradicts the CRS of layer \"p\", EPSG:31467 (DHDN / 3-degree "
     "Gauss-Kruger zone 3)\n"},
    {"OtherDatumContradicts", 25832, "gk3", UTM32_POINT, "gk3", "",
     "tolvex: --from gk3 contradicts the CRS of layer \"p\", EPSG:25832 (ETRS89 / UTM zone "
     "32N)\n"},
    // Its eastings carry no zone number for the natural zone to read.
    {"NaturalZoneContradictsZoneWithoutNumber", 25832, "utm", UTM32_POINT, "gk3", "",
     "tolvex: --from utm contradicts the CRS of layer \"p\", EPSG:25832 (ETRS89 / UTM zone "
     "32N)\n"},
    {"UnknownSystem", 3857, "", "POINT (1000000 6600000)", "utm32", "",
     "tolvex: layer \"p\" is in EPSG:3857 (WGS 84 / Pseudo-Mercator), which is not one of the "
     "systems tolvex converts (tolvex --help lists them)\n"},
    {"UnknownSystemContradicts", 3857, "gk3", "POINT (1000000 6600000)", "utm32", "",
     "tolvex: --from gk3 contradicts the CRS of layer \"p\", EPSG:3857 (WGS 84 / "
     "Pseudo-Mercator)\n"},
};

class GisSource : public ::testing::TestWithParam<SourceCase> {};

TEST_P(GisSource, FromTheLayersCrsOrFrom) {
    const SourceCase &c = GetParam();
    ScratchDirectory directory;
    writeDataset(directory.file("in.gpkg"), "GPKG", {{"p", c.layerEpsg, 1, {}, {{{}, c.wkt}}}});
    std::vector<std::string> arguments{"-t", c.to, "in.gpkg", "-o", "out.gpkg"};
    if (c.from[0] != '\0') arguments.insert(arguments.begin(), {"-f", c.from});
    const ProgramRun run = runTolvex({arguments, directory.file("")});
    if (c.usedSystem[0] == '\0') {
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.message);
        EXPECT_FALSE(std::filesystem::exists(directory.file("out.gpkg")));
        return;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    const auto in = readDataset(directory.file("in.gpkg"));
    const auto out = readDataset(directory.file("out.gpkg"));
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].features.size(), 1u);
    expectConverted(in[0].features[0].vertices, out[0].features[0].vertices, c.usedSystem, c.to);
}

INSTANTIATE_TEST_SUITE_P(Cases, GisSource, ::testing::ValuesIn(sourceCases),
                         [](const ::testing::TestParamInfo<SourceCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(GisTarget, NaturalZoneOrStripRefusedWithTheNamesThatWork) {
    ScratchDirectory directory;
    writeDataset(directory.file("in.gpkg"), "GPKG", {{"p", 31467, 1, {}, {{{}, GK3_POINT}}}});
    const ProgramRun utm =
        runTolvex({{"-t", "utm", "in.gpkg", "-o", "out.gpkg"}, directory.file("")});
    EXPECT_EQ(utm.status, 2);
    EXPECT_EQ(utm.err,
              "tolvex: --to utm is each point's own zone, and a layer has one CRS: name the "
              "zone, utm32 or utm33\n");
    const ProgramRun gk =
        runTolvex({{"-f", "utm32", "-t", "gk", "in.gpkg", "-o", "out.gpkg"}, directory.file("")});
    EXPECT_EQ(gk.status, 2);
    EXPECT_EQ(gk.err,
              "tolvex: --to gk is each point's own strip, and a layer has one CRS: name the "
              "strip, gk2, gk3, gk4 or gk5\n");
    EXPECT_FALSE(std::filesystem::exists(directory.file("out.gpkg")));
}

}  // namespace
}  // namespace tolvex::testing
