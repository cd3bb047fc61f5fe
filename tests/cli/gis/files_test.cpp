// SPDX-License-Identifier: MIT
// The files a GIS run reads and writes: one input and an -o output; an
// existing output stays unless --overwrite; an input is never overwritten,
// under any name; a one-layer format gets one layer; GDAL's open and
// creation options pass through.
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gis_datasets.h"
#include "program_run.h"
#include "support/scratch_directory.h"

namespace tolvex::testing {
namespace {

// Tests here build small inputs in a scratch directory, run tolvex against it, and judge the run
// by its exit status, its messages and the files it leaves. Refused calls form a table that shares
// one test body; replacing outputs, protecting inputs and passing GDAL options on have tests of
// their own. The two layers are shared inputs: written together they make a two-layer GeoPackage,
// and points alone makes a one-layer file. Where a later step reads what a run wrote, the status
// is asserted first, so a failed run shows its own message.
const LayerToWrite points{"punkte", 31467, 1, {"nummer"},
                       {{{"1"}, "POINT (3544876.512 5712345.12)"}}};
// The second layer gives in.gpkg the count of 2 that the refusal of a one-layer output reports.
const LayerToWrite lines{"linien", 31467, 2, {"nummer"},
                      {{{"2"}, "LINESTRING (3544876.512 5712345.12,3545012.874 5712401.903)"}}};

// One call that must fail, with the exit status and the error text it must give.
struct RefusedCase {
    const char *name;
    // File names are relative, and the messages repeat them as typed, so the expected text does
    // not depend on the path of the scratch directory.
    std::vector<std::string> arguments;
    int status;
    // Null selects a check of the message's beginning only. That check names text.gpkg, so a
    // further row with null needs the same input or a change in the test body.
    const char *message;
};

// Status 2 goes with calls refused for their arguments or for a layer count the output cannot
// hold, status 1 with an input that cannot be opened. A row that names a new output file also
// needs that name in the list at the end of WritesNothing, or a file left behind goes unnoticed.
const RefusedCase refusedCases[] = {
    {"NoOutput", {"-t", "utm32", "in.gpkg"}, 2,
     "tolvex: a GIS file needs -o OUTPUT, a new file in the format its extension (or --format) "
     "names\n"},
    {"TwoInputs", {"-t", "utm32", "in.gpkg", "in.gpkg", "-o", "out.gpkg"}, 2,
     "tolvex: a GIS file is converted on its own: give one input file (not standard input) and "
     "its output with -o\n"},
    {"OutputFormatUnknown", {"-t", "utm32", "in.gpkg", "-o", "out.dat"}, 2,
     "tolvex: the extension of out.dat names no GIS format: name it with --format\n"},
    {"FormatUnknown", {"--format", "Nonsense", "-t", "utm32", "in.gpkg", "-o", "out.gpkg"}, 2,
     "tolvex: GDAL has no vector format \"Nonsense\"\n"},
    {"TwoLayersIntoOne", {"-t", "utm32", "in.gpkg", "-o", "out.geojson"}, 2,
     "tolvex: out.geojson holds one layer, and in.gpkg has 2: write a GeoPackage (.gpkg), or a "
     "directory with --format\n"},
    {"TargetMissing", {"in.gpkg", "-o", "out.gpkg"}, 2,
     "tolvex: --to is needed\nTry 'tolvex --help'.\n"},
    {"OptionWithoutValue", {"--lco", "SPATIAL_INDEX", "-t", "utm32", "in.gpkg", "-o", "out.gpkg"},
     2, "tolvex: --lco takes NAME=VALUE\nTry 'tolvex --help'.\n"},
    {"MissingInput", {"-t", "utm32", "missing.gpkg", "-o", "out.gpkg"}, 1,
     "tolvex: cannot open missing.gpkg as GPKG: missing.gpkg: No such file or directory\n"},
    {"InputNotOfItsFormat", {"-t", "utm32", "text.gpkg", "-o", "out.gpkg"}, 1, nullptr},
};

class GisRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(GisRefused, WritesNothing) {
    const RefusedCase &c = GetParam();
    ScratchDirectory directory;
    writeDataset(directory.file("in.gpkg"), "GPKG", {points, lines});
    // The extension promises a GeoPackage but the content is plain text, so opening fails on the
    // content and not on a missing file.
    writeFileBytes(directory.file("text.gpkg"), "3544876.512 5712345.12\n");
    const ProgramRun run = runTolvex({c.arguments, directory.file("")});
    EXPECT_EQ(run.status, c.status);
    // rfind with position 0 can match only at the start, so a result of 0 means that the message
    // begins with the text.
    if (c.message)
        EXPECT_EQ(run.err, c.message);
    else
        EXPECT_EQ(run.err.rfind("tolvex: cannot open text.gpkg as GPKG: ", 0), 0u) << run.err;
    // The last two names are those of the layers: they would appear if the two layers were split
    // into one file each instead of being refused.
    for (const char *name : {"out.gpkg", "out.geojson", "out.dat", "punkte.geojson",
                             "linien.geojson"})
        EXPECT_FALSE(std::filesystem::exists(directory.file(name))) << name;
}

// GoogleTest needs names that are unique and free of spaces and punctuation, which is why the
// cases carry a name of their own.
INSTANTIATE_TEST_SUITE_P(Cases, GisRefused, ::testing::ValuesIn(refusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase> &info) {
                             return std::string(info.param.name);
                         });

// The three runs build on each other: the first must leave the placeholder alone, the second
// replaces it with a real Shapefile, and the third replaces that Shapefile.
TEST(GisOutput, AnExistingOutputStaysUnlessOverwriteReplacesIt) {
    ScratchDirectory directory;
    writeDataset(directory.file("in.shp"), "ESRI Shapefile", {points});
    writeFileBytes(directory.file("out.shp"), "old");
    // Shares the base name out but is no part of a Shapefile, so deleting everything called out.*
    // would be caught at the end.
    writeFileBytes(directory.file("out.txt"), "unrelated");
    const ProgramRun kept =
        runTolvex({{"-t", "utm32", "in.shp", "-o", "out.shp"}, directory.file("")});
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.err, "tolvex: out.shp exists: --overwrite replaces it\n");
    EXPECT_EQ(readFileBytes(directory.file("out.shp")), "old");

    // Not a dataset GDAL opens: the file alone goes.
    const ProgramRun replaced = runTolvex(
        {{"--overwrite", "-t", "utm32", "in.shp", "-o", "out.shp"}, directory.file("")});
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    ASSERT_EQ(readDataset(directory.file("out.shp")).at(0).epsg, 25832);

    // A dataset: all its files go, and nothing else.
    writeFileBytes(directory.file("out.cpg"), "1252");
    // The target changes to utm33 so that EPSG 25833 proves a new file; with utm32 again, a
    // leftover from the run before would look the same.
    const ProgramRun again = runTolvex(
        {{"--overwrite", "-t", "utm33", "in.shp", "-o", "out.shp"}, directory.file("")});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(readDataset(directory.file("out.shp")).at(0).epsg, 25833);
    // The .cpg was added by hand after the second run. It can only be gone if the side files were
    // removed and the new output wrote none.
    EXPECT_FALSE(std::filesystem::exists(directory.file("out.cpg")));
    EXPECT_EQ(readFileBytes(directory.file("out.txt")), "unrelated");
}

TEST(GisOutput, AnInputIsNeverOverwrittenUnderAnyName) {
    ScratchDirectory directory;
    writeDataset(directory.file("in.gpkg"), "GPKG", {points});
    writeDataset(directory.file("in.shp"), "ESRI Shapefile", {points});
    // A hard link is the same file under an unrelated name, so comparing paths, even resolved
    // ones, cannot find it.
    ASSERT_EQ(link(directory.file("in.gpkg").c_str(), directory.file("hard.gpkg").c_str()), 0);
    // Bytes are compared, not datasets, so that even a change that leaves the features alone
    // shows.
    const std::string gpkg = readFileBytes(directory.file("in.gpkg"));
    const std::string dbf = readFileBytes(directory.file("in.dbf"));
    // The output must come last in each row, because the expected message takes it from
    // call.back().
    const std::vector<std::vector<std::string>> calls = {
        {"in.gpkg", "-o", "in.gpkg"},
        {"in.gpkg", "-o", "./in.gpkg"},
        {"in.gpkg", "-o", "hard.gpkg"},
        // A Shapefile's table is one of its files.
        {"in.shp", "--format", "ESRI Shapefile", "-o", "in.dbf"},
    };
    for (const auto &call : calls) {
        // With --overwrite the refusal cannot come from the rule about existing outputs, which
        // ends with status 1 instead of 2.
        std::vector<std::string> arguments{"--overwrite", "-t", "utm32"};
        arguments.insert(arguments.end(), call.begin(), call.end());
        const ProgramRun run = runTolvex({arguments, directory.file("")});
        EXPECT_EQ(run.status, 2) << call.back();
        EXPECT_EQ(run.err, "tolvex: the output " + call.back() +
                               " is also an input; tolvex never overwrites an input\n");
    }
    EXPECT_EQ(readFileBytes(directory.file("in.gpkg")), gpkg);
    EXPECT_EQ(readFileBytes(directory.file("in.dbf")), dbf);
}

TEST(GisOptions, HelpNamesTheFormatsAndOptions) {
    ScratchDirectory directory;
    const ProgramRun run = runTolvex({{"--help"}, directory.file("")});
    EXPECT_EQ(run.status, 0);
    for (const char *needle : {"GISFILE -o OUTPUT", ".gpkg", ".shp", ".geojson", ".fgb", ".dxf",
                               "--format CSV", "--format NAME", "--oo NAME=VALUE",
                               "--lco NAME=VALUE", "--dsco NAME=VALUE", "--overwrite",
                               "FILE:LAYER:FID: reason"})
        EXPECT_NE(run.out.find(needle), std::string::npos) << needle;
}

// The names of the tables in a GeoPackage.
std::vector<std::string> tablesOf(const std::string &path) {
    // The pointer closes the dataset when the function returns. GDAL's drivers must be registered
    // before the call.
    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR));
    std::vector<std::string> names;
    if (!dataset) return names;
    // sqlite_master also lists internal tables, such as those of the spatial index, which GDAL
    // does not offer as layers.
    OGRLayer *result = dataset->ExecuteSQL("SELECT name FROM sqlite_master WHERE type = 'table'",
                                           nullptr, nullptr);
    for (const OGRFeatureUniquePtr &row : *result) names.push_back(row->GetFieldAsString(0));
    // The result set belongs to the dataset and has to be released before it closes; the names are
    // already copied into strings.
    dataset->ReleaseResultSet(result);
    return names;
}

bool contains(const std::vector<std::string> &names, const std::string &name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(GisOptions, OpenLayerAndDatasetOptionsPassThrough) {
    ScratchDirectory directory;
    writeDataset(directory.file("in.gpkg"), "GPKG", {points});
    const ProgramRun plain =
        runTolvex({{"-t", "utm32", "in.gpkg", "-o", "plain.gpkg"}, directory.file("")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // The run without options is the control: both tables are there by default, so their absence
    // below is the work of the options.
    const auto plainTables = tablesOf(directory.file("plain.gpkg"));
    EXPECT_TRUE(contains(plainTables, "rtree_punkte_geom"));
    EXPECT_TRUE(contains(plainTables, "gpkg_ogr_contents"));

    // Each option removes one table: the layer option the spatial index, the dataset option
    // gpkg_ogr_contents.
    const ProgramRun bare = runTolvex({{"--lco", "SPATIAL_INDEX=NO", "--dsco",
                                        "ADD_GPKG_OGR_CONTENTS=NO", "-t", "utm32", "in.gpkg",
                                        "-o", "bare.gpkg"},
                                       directory.file("")});
    ASSERT_EQ(bare.status, 0) << bare.err;
    const auto bareTables = tablesOf(directory.file("bare.gpkg"));
    EXPECT_FALSE(contains(bareTables, "rtree_punkte_geom"));
    EXPECT_FALSE(contains(bareTables, "gpkg_ogr_contents"));

    // A WKT column under a name GDAL does not look for.
    writeFileBytes(directory.file("in.csv"),
                   "nummer;geometrie\n1;POINT (3544876.512 5712345.12)\n");
    // Both --oo values are needed: one splits the line at the semicolon, the other makes geometrie
    // the geometry. Plain WKT names no CRS, hence -f gk3.
    const ProgramRun csv = runTolvex(
        {{"--format", "CSV", "--oo", "GEOM_POSSIBLE_NAMES=geometrie", "--oo", "SEPARATOR=SEMICOLON",
          "-f", "gk3", "-t", "utm32", "in.csv", "-o", "out.gpkg"},
         directory.file("")});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const auto out = readDataset(directory.file("out.gpkg"));
    ASSERT_EQ(out.at(0).features.size(), 1u);
    // Comparing the whole map also shows that geometrie was not carried along as a text attribute.
    EXPECT_EQ(out[0].features[0].fields, (std::map<std::string, std::string>{{"nummer", "1"}}));
    expectConverted({{3544876.512, 5712345.12, 0, 0}}, out[0].features[0].vertices, "gk3",
                    "utm32");
}

}  // namespace
}  // namespace tolvex::testing
