// SPDX-License-Identifier: MIT
// Heights through the tool: the height column converted through the
// quasigeoid (found by --geoid, $TOLVEX_GEOID or the grid folders), points
// outside it failed whole, and the command lines that are refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/system_names.h"
#include "engine/transformer.h"
#include "program_run.h"
#include "support/quasigeoid_writer.h"
#include "support/scratch_directory.h"
#include "vgrid/vertical_formats.h"

namespace tolvex::testing {
namespace {

class ToolHeights : public ::testing::Test {
protected:
    void SetUp() override {
        writeGtx(scratch.file("q.gtx"), quasigeoid);
        std::string problem;
        ASSERT_EQ(readGtxFile(scratch.file("q.gtx").c_str(), grid, problem), ErrorCode::none);
    }
    // Runs in the scratch folder with an environment of its own: no
    // quasigeoid from the caller's, PROJ's user folder in the scratch folder.
    ProgramRun tolvex(std::vector<std::string> arguments, const std::string &input,
                      std::vector<std::string> environment = {}) {
        writeFileBytes(scratch.file("in.txt"), input);
        arguments.push_back("in.txt");
        environment.push_back("HOME=" + scratch.file(""));
        environment.push_back("XDG_DATA_HOME=" + scratch.file("data"));
        return runTolvex({std::move(arguments), scratch.file(""), "/dev/null", std::move(environment)});
    }
    // The line the engine gives for a point, with four decimals.
    std::string expected(const char *from, const char *to, double x, double y, double z,
                         const char *rest) {
        Transformer transformer;
        transformer.setQuasigeoid(grid);
        double xT, yT, zT;
        EXPECT_EQ(transformer.transform(lookUpSystem(from).system, lookUpSystem(to).system, x, y,
                                        z, xT, yT, zT),
                  ErrorCode::none);
        const bool geographic = isGeographic(lookUpSystem(to).system);
        char line[200];
        std::snprintf(line, sizeof line, geographic ? "%.9f %.9f %.4f%s\n" : "%.4f %.4f %.4f%s\n",
                      xT, yT, zT, rest);
        return line;
    }

    ScratchDirectory scratch;
    Quasigeoid quasigeoid = syntheticQuasigeoid();
    std::shared_ptr<const VerticalGrid> grid;
};

TEST_F(ToolHeights, EverySpellingConvertsTheHeightColumn) {
    struct Case {
        const char *from, *to;
        double x, y, z;
    } cases[] = {
        {"etrs89+h", "utm32+dhhn2016", 9.5, 51.25, 200.0},
        {"EPSG:4937", "EPSG:25832+7837", 9.5, 51.25, 200.0},
        {"EPSG:4258+7837", "etrs89+h", 13.25, 52.5, 34.5},
        {"utm33+h", "EPSG:25833+7837", 400000.0, 5800000.0, 80.0},
        {"utm32+dhhn2016", "utm+h", 500000.0, 5500000.0, 100.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        char line[100];
        std::snprintf(line, sizeof line, "%.9g %.9g %.4f P1\n", c.x, c.y, c.z);
        const ProgramRun run = tolvex({"-q", "-f", c.from, "-t", c.to, "--geoid", "q.gtx"}, line);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected(c.from, c.to, c.x, c.y, c.z, " P1"));
    }
}

TEST_F(ToolHeights, ColumnsDecimalsAndFailuresOfWholePoints) {
    // The height where --columns puts it, by number or header name, with
    // the decimals of -p; a point outside the quasigeoid, or without a
    // height that reads, keeps no coordinate and no height.
    ProgramRun run = tolvex({"-q", "-f", "etrs89+h", "-t", "utm32+dhhn2016", "--geoid", "q.gtx",
                             "-c", "2,3,5", "-p", "3"},
                            "A 9.5 51.25 x 200.0\nB 20.0 51.0 x 100.0\nC 9.0 50.0 x 1o0\n");
    EXPECT_EQ(run.status, 1);
    Transformer transformer;
    transformer.setQuasigeoid(grid);
    double e, n, h;
    transformer.transform(lookUpSystem("etrs89+h").system, lookUpSystem("utm32+dhhn2016").system,
                          9.5, 51.25, 200.0, e, n, h);
    char first[100];
    std::snprintf(first, sizeof first, "A %.3f %.3f x %.3f\n", e, n, h);
    EXPECT_EQ(run.out, std::string(first) + "B * * x *\nC * * x *\n");
    EXPECT_NE(run.err.find("in.txt:2: point outside the quasigeoid"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("in.txt:3: column 5: \"1o0\" is not a number"), std::string::npos) << run.err;

    run = tolvex({"-q", "-f", "etrs89+h", "-t", "etrs89+dhhn2016", "--geoid", "q.gtx", "--header",
                  "-c", "lon,lat,ellh"},
                 "ellh;lat;lon\n200,5;51,25;9,5\n");
    EXPECT_EQ(run.status, 0) << run.err;
    transformer.transform(lookUpSystem("etrs89+h").system, lookUpSystem("etrs89+dhhn2016").system,
                          9.5, 51.25, 200.5, e, n, h);
    char second[100];
    std::snprintf(second, sizeof second, "ellh;lat;lon\n%.4f;%.9f;%.9f\n", h, n, e);
    std::string comma = second;
    for (char &ch : comma)
        if (ch == '.') ch = ',';
    EXPECT_EQ(run.out, comma);

    // Without height parts on either side the third column is copied.
    run = tolvex({"-q", "-f", "etrs89", "-t", "utm32"}, "9.5 51.25 200.123456\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find(" 200.123456\n"), std::string::npos) << run.out;
}

TEST_F(ToolHeights, TheReadingNamesTheHeightsColumn) {
    // What the detection found is said with the heights' column third, so
    // that a height taken from the wrong field shows before it is trusted.
    struct Case {
        std::vector<std::string> options;
        const char *input, *reading;
    } cases[] = {
        {{"-f", "etrs89+h", "-t", "utm32+dhhn2016", "--geoid", "q.gtx"},
         "lon;lat;h\n9.5;51.25;200.5\n",
         "in.txt: read as: separator ';', header in line 1, columns 1,2,3 "
         "(by the header's names)\n"},
        {{"-f", "etrs89+h", "-t", "utm32+dhhn2016", "--geoid", "q.gtx", "-c", "2,3,5", "--lang",
          "de"},
         "A;9,5;51,25;x;200,5\n",
         "in.txt: gelesen als: Trennzeichen ';', Dezimalkomma, Spalten 2,3,5\n"},
        // Without heights the reading names the two coordinates only.
        {{"-f", "etrs89", "-t", "utm32"}, "lon;lat;h\n9.5;51.25;200.5\n",
         "in.txt: read as: separator ';', header in line 1, columns 1,2 "
         "(by the header's names)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        const ProgramRun run = tolvex(c.options, c.input);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, c.reading);
    }
}

TEST_F(ToolHeights, TheQuasigeoidIsFoundByOptionEnvironmentOrGridFolder) {
    const std::string folder = scratch.file("grids");
    ASSERT_EQ(std::system(("mkdir -p " + folder).c_str()), 0);
    writeFileBytes(folder + "/GCG2016.txt", bkgText(quasigeoid));
    // With GDAL_NODATA, as PROJ-data writes it: the tool's own reader must
    // know that tag.
    writeVerticalGeoTiff(scratch.file("q.tif"), quasigeoid);
    const std::string line = "9.5 51.25 200.0\n";
    const std::string wanted = expected("etrs89+h", "utm32+dhhn2016", 9.5, 51.25, 200.0, "");
    const std::vector<std::string> convert = {"-q", "-f", "etrs89+h", "-t", "utm32+dhhn2016"};
    struct Case {
        const char *name;
        std::vector<std::string> options, environment;
    } cases[] = {
        {"--geoid", {"--geoid", "q.gtx"}, {"TOLVEX_GEOID=nothing.gtx"}},
        {"TOLVEX_GEOID", {}, {"TOLVEX_GEOID=" + scratch.file("q.gtx")}},
        {"--geoid of a GeoTIFF", {"--geoid", "q.tif"}, {}},
        {"GCG2016.txt in a folder of TOLVEX_GRID_PATH", {}, {"TOLVEX_GRID_PATH=" + folder}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = convert;
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramRun run = tolvex(arguments, line, c.environment);
        EXPECT_EQ(run.status, 0) << run.err;
        // The text holds the anomalies to the tenth of a millimetre.
        EXPECT_EQ(run.out.substr(0, 26), wanted.substr(0, 26));
    }
    // None anywhere: where to get GCG2016, and its licence.
    const ProgramRun run = tolvex(convert, line);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    for (const char *words : {"no quasigeoid found", "BKG", "CC BY 4.0", "de_bkg_gcg2016.tif", "--geoid"})
        EXPECT_NE(run.err.find(words), std::string::npos) << words << "\n" << run.err;
    // A damaged one names the file and the fault.
    writeFileBytes(scratch.file("bad.gtx"), std::string(30, '\x01'));
    std::vector<std::string> arguments = convert;
    arguments.insert(arguments.end(), {"--geoid", "bad.gtx"});
    const ProgramRun bad = tolvex(arguments, line);
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("cannot load the quasigeoid bad.gtx: GTX:"), std::string::npos) << bad.err;
}

TEST_F(ToolHeights, HeightsThatNoModelConvertsAreAWrongCommandLine) {
    struct Case {
        std::vector<std::string> arguments;
        const char *reason;
    } cases[] = {
        {{"-f", "gk3+h", "-t", "utm32+dhhn2016"}, "DHHN92"},
        {{"-f", "EPSG:31467+7837", "-t", "utm32+h"}, "DHHN92"},
        {{"-f", "etrs89+h", "-t", "utm32"}, "--to has none"},
        {{"-f", "etrs89", "-t", "utm32+dhhn2016"}, "--from has none"},
        {{"-f", "etrs89", "-t", "utm32", "-c", "1,2,3"}, "a third column in --columns"},
        {{"-f", "utm32+x", "-t", "utm32"}, "unknown system"},
    };
    for (const Case &c : cases) {
        const ProgramRun run = tolvex(c.arguments, "9.5 51.25 200\n");
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace tolvex::testing
