// SPDX-License-Identifier: MIT
// `tolvex fit` and `tolvex --fit` as a surveyor meets them: the record in
// English and German, every way identical points give no fit, a saved fit
// applied to a file with and without the residual distribution, a damaged
// fit file, and the same bytes on any number of threads.
//
// The identical points: a similarity of scale 1 + 30 ppm, rotated by
// 0.05 gon, shifted to (3539590, 5709090), with noise of a centimetre or
// two and a gross error of 0.30 m in x at point 1006.  The record's
// numbers agree with numpy.linalg.lstsq on the centred points
// (python/tests/test_fit.py checks the same solve).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_run.h"
#include "support/scratch_directory.h"

namespace tolvex::testing {
namespace {

// Appends its pieces (GCC 12 warns falsely about chains of string +).
template <typename... Pieces>
void add(std::string &text, const Pieces &...pieces) {
    (text.append(pieces), ...);
}

const std::string identicalPoints =
    "Punkt;y;x;Rechts;Hoch\n"
    "1001;5420,123;3210,456;3545007,774;5712304,800\n"
    "1002;5810,500;3190,200;3545398,152;5712284,868\n"
    "1003;5600,000;3700,000;3545187,264;5712794,525\n"
    "1004;5300,250;3550,750;3544887,610;5712645,005\n"
    "1005;5950,000;3650,000;3545537,321;5712744,788\n"
    "1006;5700,000;3400,000;3545287,799;5712494,574\n"
    "1007;5500,000;3900,000;3545087,094;5712994,425\n";

// New points: one between the identical points, 1006 (the gross error),
// 1003, 1005 (its y excluded below), and one far beyond the fitted area.
const std::string newPoints =
    "Nr;x;y;Bem\n"
    "N1;5500,000;3400,000;Mauer\n"
    "1006;5700,000;3400,000;PP verworfen\n"
    "1003;5600,000;3700,000;PP\n"
    "1005;5950,000;3650,000;PP y\n"
    "N3;99999999;1;fern\n";

struct FitTranscript {
    const char *name;
    std::string input;  // written to in.txt
    std::vector<std::string> arguments;
    std::string out, err;
    int status;
};

const FitTranscript fitTranscripts[] = {
    {"RecordInEnglishFlagsTheGrossError",
     identicalPoints,
     {"fit", "in.txt"},
     "Similarity transformation (Helmert, 4 parameters) fitted on 7 identical points\n"
     "  X = a x - b y + tx,  Y = b x + a y + ty  (x, y the source's columns, X, Y the target's)\n"
     "Parameters (value \xC2\xB1 standard deviation):\n"
     "  a   1,000068110156  \xC2\xB1  0,000102052016\n"
     "  b   0,000846453103  \xC2\xB1  0,000102052016\n"
     "  tx    3539590,0414  \xC2\xB1          0,6765\n"
     "  ty    5709089,5220  \xC2\xB1          0,6765\n"
     "  scale     68,468 ppm \xC2\xB1 102,052 ppm (1,000068468)\n"
     "  rotation  0,053883 gon \xC2\xB1 0,006496 gon (0,048495\xC2\xB0), x turned towards y\n"
     "Residuals, computed minus target (vx, vy), and normalised residuals (wx, wy):\n"
     "  ID         vx       vy     wx     wy\n"
     "  1001   0,0420  -0,0155   0,59  -0,22\n"
     "  1002   0,0848  -0,0104   1,21  -0,15\n"
     "  1003   0,0269  -0,0109   0,34  -0,14\n"
     "  1004   0,0368  -0,0047   0,50  -0,06\n"
     "  1005   0,0361   0,0190   0,51   0,27\n"
     "  1006  -0,2474   0,0044  -3,14   0,06  *\n"
     "  1007   0,0208   0,0181   0,30   0,26\n"
     "s0 0,0867 with redundancy 10; rmse x 0,1028, y 0,0131\n"
     "* normalised residual beyond 3,0\n"
     "PROJ (without the residual distribution): +proj=helmert +x=3539590.041358583 "
     "+y=5709089.521996795 +s=1.0000684683724725 +theta=-174.58155284515556\n",
     "",
     0},
    // The robust search rejects 1006 and finds the 30 ppm and 0.05 gon
    // again; its residual shows the 0.30 m.
    {"RobustRecordInGermanRejectsTheGrossError",
     identicalPoints,
     {"fit", "--robust", "--lang", "de", "in.txt"},
     "\xC3\x84hnlichkeitstransformation (Helmert, 4 Parameter) aus 7 identischen Punkten, davon "
     "6 teilnehmend\n"
     "  X = a x - b y + tx,  Y = b x + a y + ty  (x, y die Spalten der Quelle, X, Y die des "
     "Ziels)\n"
     "Robuste Suche nach groben Fehlern (d\xC3\xA4nisches Verfahren): 1 Punkt verworfen in 12 "
     "Iterationen\n"
     "Parameter (Wert \xC2\xB1 Standardabweichung):\n"
     "  a   1,000030660474  \xC2\xB1  0,000014891870\n"
     "  b   0,000799702159  \xC2\xB1  0,000014891870\n"
     "  tx    3539590,0445  \xC2\xB1          0,0987\n"
     "  ty    5709089,9167  \xC2\xB1          0,0987\n"
     "  Ma\xC3\x9Fstab  30,980 ppm \xC2\xB1 14,892 ppm (1,000030980)\n"
     "  Drehung  0,050909 gon \xC2\xB1 0,000948 gon (0,045818\xC2\xB0), x zu y hin gedreht\n"
     "Restklaffen, berechnet minus Soll (vx, vy), und normierte Verbesserungen (wx, wy):\n"
     "  Punkt       vx       vy      wx     wy\n"
     "  1001   -0,0077   0,0056   -0,77   0,57\n"
     "  1002    0,0195  -0,0068    2,02  -0,71\n"
     "  1003   -0,0067  -0,0165   -0,60  -1,49\n"
     "  1004    0,0075   0,0092    0,72   0,88\n"
     "  1005   -0,0129  -0,0012   -1,31  -0,12\n"
     "  1006   -0,2987   0,0053  -21,86   0,38  * verworfen\n"
     "  1007    0,0003   0,0096    0,03   0,98\n"
     "s0 0,0124 bei Redundanz 8; RMSE x 0,0109, y 0,0094\n"
     "* normierte Verbesserung \xC3\xBC" "ber 3,0\n"
     "PROJ (ohne Restklaffenverteilung): +proj=helmert +x=3539590.0445341133 "
     "+y=5709089.9167097015 +s=1.000030980225635 +theta=-164.9453184182201\n",
     "",
     0},
    // Excluded points and axes keep their residuals and take no part.
    {"ExcludedPointsAndAxesAreMarked",
     identicalPoints,
     {"fit", "--lang", "de", "--exclude", "1005:y,1007", "in.txt"},
     "\xC3\x84hnlichkeitstransformation (Helmert, 4 Parameter) aus 7 identischen Punkten, davon "
     "6 teilnehmend\n"
     "  X = a x - b y + tx,  Y = b x + a y + ty  (x, y die Spalten der Quelle, X, Y die des "
     "Ziels)\n"
     "Parameter (Wert \xC2\xB1 Standardabweichung):\n"
     "  a   1,000089559006  \xC2\xB1  0,000149174518\n"
     "  b   0,000842515592  \xC2\xB1  0,000162200797\n"
     "  tx    3539589,9105  \xC2\xB1          0,9268\n"
     "  ty    5709089,4782  \xC2\xB1          1,1107\n"
     "  Ma\xC3\x9Fstab  89,914 ppm \xC2\xB1 149,198 ppm (1,000089914)\n"
     "  Drehung  0,053631 gon \xC2\xB1 0,010324 gon (0,048268\xC2\xB0), x zu y hin gedreht\n"
     "Restklaffen, berechnet minus Soll (vx, vy), und normierte Verbesserungen (wx, wy):\n"
     "  Punkt       vx       vy     wx     wy\n"
     "  1001    0,0400  -0,0117   0,49  -0,14\n"
     "  1002    0,0911  -0,0087   1,19  -0,11\n"
     "  1003    0,0307   0,0026   0,37   0,03\n"
     "  1004    0,0336   0,0067   0,44   0,08\n"
     "  1005    0,0472   0,0300   0,61   0,22  y ausgeschlossen\n"
     "  1006   -0,2426   0,0110  -2,63   0,12\n"
     "  1007    0,0232   0,0363   0,17   0,27  ausgeschlossen\n"
     "s0 0,1024 bei Redundanz 7; RMSE x 0,1103, y 0,0088\n"
     "PROJ (ohne Restklaffenverteilung): +proj=helmert +x=3539589.9104793184 "
     "+y=5709089.478189717 +s=1.0000899138907076 +theta=-173.76571191504877\n",
     "",
     0},
    // Every way the identical points give no fit: a usage error (2), and
    // nothing on standard output.
    {"TooFewPointsForTheSimilarity",
     "1 0 0 10 10\n2 1 0 11 10\n",
     {"fit", "in.txt"},
     "",
     "tolvex fit: in.txt: too few identical points: a similarity transformation has 4 "
     "parameters and needs more observations than that, 3 points at least; 4 coordinates take "
     "part\n",
     2},
    {"TooFewPointsForTheAffineInGerman",
     "1 0 0 10 10\n2 1 0 11 10\n3 0 1 10 11\n",
     {"fit", "--model", "affine", "--lang", "de", "in.txt"},
     "",
     "tolvex fit: in.txt: zu wenige identische Punkte: eine Affintransformation hat 6 Parameter "
     "und braucht mehr Beobachtungen, mindestens 4 Punkte; es nehmen 6 Koordinaten teil\n",
     2},
    {"TooFewLeftByExclusions",
     "1 0 0 10 10\n2 1 0 11 10\n3 0 1 10 11\n",
     {"fit", "--exclude", "3", "in.txt"},
     "",
     "tolvex fit: in.txt: too few identical points: a similarity transformation has 4 "
     "parameters and needs more observations than that, 3 points at least; 4 coordinates take "
     "part\n",
     2},
    {"CollinearPointsForTheAffine",
     "1 0 0 10 10\n2 1 1 11 11\n3 2 2 12 12\n4 3 3 13 13\n",
     {"fit", "-m", "affine", "in.txt"},
     "",
     "tolvex fit: in.txt: the identical points lie on one line: an affine transformation needs "
     "them spread in both directions\n",
     2},
    {"CollinearPointsForTheAffineInGerman",
     "1 0 0 10 10\n2 1 1 11 11\n3 2 2 12 12\n4 3 3 13 13\n",
     {"fit", "-m", "affine", "--lang", "de", "in.txt"},
     "",
     "tolvex fit: in.txt: die identischen Punkte liegen auf einer Geraden: eine "
     "Affintransformation braucht sie in beiden Richtungen verteilt\n",
     2},
    {"DuplicateId",
     "1 0 0 10 10\n2 1 0 11 10\n1 0 1 10 11\n",
     {"fit", "in.txt"},
     "",
     "tolvex fit: in.txt:3: the point ID 1 occurs twice (also in line 1)\n",
     2},
    {"NotANumber",
     "1 0 0 10 10\n2 1 0 11 1x0\n3 0 1 10 11\n",
     {"fit", "in.txt"},
     "",
     "tolvex fit: in.txt:2: column 5: \"1x0\" is not a number\n",
     2},
    {"NotANumberInGerman",
     "1 0 0 10 10\n2 1 0 11 1x0\n3 0 1 10 11\n",
     {"fit", "--lang", "de", "in.txt"},
     "",
     "tolvex fit: in.txt:2: Spalte 5: \"1x0\" ist keine Zahl\n",
     2},
    {"ExcludeNamesNoPoint",
     identicalPoints,
     {"fit", "--exclude", "9999", "in.txt"},
     "",
     "tolvex fit: --exclude: no identical point has the ID 9999\n",
     2},
    {"UnknownModel",
     identicalPoints,
     {"fit", "--model", "projective", "in.txt"},
     "",
     "tolvex fit: --model takes similarity or affine\nTry 'tolvex fit --help'.\n",
     2},
    {"NoFileOfIdenticalPoints",
     identicalPoints,
     {"fit", "--robust"},
     "",
     "tolvex fit: the file of identical points (id x y X Y) is needed\nTry 'tolvex fit "
     "--help'.\n",
     2},
    {"MissingFile",
     identicalPoints,
     {"fit", "missing.txt"},
     "",
     "tolvex fit: cannot open missing.txt: No such file or directory\n",
     1},
};

class FitTranscriptTest : public ::testing::TestWithParam<FitTranscript> {};

TEST_P(FitTranscriptTest, GivesTheRecordOrTheReason) {
    const FitTranscript &transcript = GetParam();
    ScratchDirectory directory;
    writeFileBytes(directory.file("in.txt"), transcript.input);
    const ProgramRun run = runTolvex({transcript.arguments, directory.file("")});
    EXPECT_EQ(run.out, transcript.out);
    EXPECT_EQ(run.err, transcript.err);
    EXPECT_EQ(run.status, transcript.status);
}

INSTANTIATE_TEST_SUITE_P(Cli, FitTranscriptTest, ::testing::ValuesIn(fitTranscripts),
                         [](const auto &info) { return std::string(info.param.name); });

// A robust fit with 1005's y excluded, saved and applied.  Every byte but
// the coordinates is kept, the decimal comma too.  With the distribution an
// identical point that took part lands on its target (1003, and 1005's x),
// while the rejected 1006 and the excluded y of 1005 get their neighbours'
// corrections; a point beyond the fitted area fails.
class SavedFit : public ::testing::Test {
protected:
    void SetUp() override {
        writeFileBytes(directory.file("pairs.csv"), identicalPoints);
        writeFileBytes(directory.file("new.csv"), newPoints);
        const ProgramRun saved = runTolvex(
            {{"fit", "--robust", "--exclude", "1005:y", "--save", "fit.json", "pairs.csv"},
             directory.file("")});
        ASSERT_EQ(saved.status, 0) << saved.err;
        ASSERT_EQ(saved.err, "");
    }

    ProgramRun run(std::vector<std::string> arguments) {
        return runTolvex({std::move(arguments), directory.file("")});
    }

    ScratchDirectory directory;
    const std::string readAs = "new.csv: read as: separator ';', decimal comma, header in line "
                               "1, columns 2,3\n";
    const std::string outside = "new.csv:6: outside the fitted area: more than ten times as far "
                                "from the identical points' centroid as the farthest of them\n"
                                "1 of 5 points not transformed\n";
};

TEST_F(SavedFit, AppliesThePlainFit) {
    const ProgramRun plain = run({"--fit", "fit.json", "new.csv"});
    EXPECT_EQ(plain.out,
              "Nr;x;y;Bem\n"
              "N1;3545087,4941;5712494,4191;Mauer\n"
              "1006;3545287,5002;5712494,5789;PP verworfen\n"
              "1003;3545187,2575;5712794,5081;PP\n"
              "1005;3545537,3081;5712744,7862;PP y\n"
              "N3;*;*;fern\n");
    EXPECT_EQ(plain.err, readAs + outside);
    EXPECT_EQ(plain.status, 1);
}

TEST_F(SavedFit, DistributesTheResidualsByInverseDistance) {
    const ProgramRun squared = run({"--fit", "fit.json", "--distribute", "idw", "new.csv"});
    EXPECT_EQ(squared.out,
              "Nr;x;y;Bem\n"
              "N1;3545087,4947;5712494,4176;Mauer\n"
              "1006;3545287,4974;5712494,5825;PP verworfen\n"
              "1003;3545187,2640;5712794,5250;PP\n"
              "1005;3545537,3210;5712744,7910;PP y\n"
              "N3;*;*;fern\n");
    EXPECT_EQ(squared.err, readAs + outside);
    EXPECT_EQ(squared.status, 1);
    // The exponent changes the new points only, never an identical point's
    // place on its target; "idw:2" is "idw".
    const ProgramRun linear = run({"--fit", "fit.json", "--distribute", "idw:1", "new.csv"});
    EXPECT_NE(linear.out, squared.out);
    EXPECT_NE(linear.out.find("\n1003;3545187,2640;5712794,5250;PP\n"), std::string::npos)
        << linear.out;
    EXPECT_NE(linear.out.find("\n1005;3545537,3210;"), std::string::npos) << linear.out;
    EXPECT_EQ(run({"--fit", "fit.json", "--distribute", "idw:2", "new.csv"}).out, squared.out);
}

TEST_F(SavedFit, WritesTheOutputFileAsTheConversionsDo) {
    const ProgramRun toFile =
        run({"--fit", "fit.json", "--distribute", "idw", "-o", "out.csv", "new.csv"});
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(toFile.status, 1);
    EXPECT_EQ(readFileBytes(directory.file("out.csv")),
              run({"--fit", "fit.json", "--distribute", "idw", "new.csv"}).out);
}

// A damaged or hand-edited fit file ends the run before any output.
TEST_F(SavedFit, RefusesADamagedFitFile) {
    const std::string text = readFileBytes(directory.file("fit.json"));
    const std::size_t a = text.find("\"a\": 1.0000");
    ASSERT_NE(a, std::string::npos) << text;
    std::string edited = text;
    edited.replace(a, 11, "\"a\": 1.0001");
    writeFileBytes(directory.file("edited.json"), edited);
    writeFileBytes(directory.file("cut.json"), text.substr(0, 100));
    writeFileBytes(directory.file("other.json"), "{}\n");
    struct Case {
        const char *file;
        std::string err;
    };
    const Case cases[] = {
        {"edited.json", "tolvex: edited.json holds no usable fit: parameters: they do not follow "
                        "from the points"},
        {"cut.json", "tolvex: cut.json holds no usable fit: not JSON: byte 100: "},
        {"other.json", "tolvex: other.json holds no usable fit: format: expected \"tolvex local "
                       "fit\": this is no fit file of tolvex\n"},
        {"missing.json", "tolvex: cannot open missing.json: No such file or directory\n"},
    };
    for (const Case &c : cases) {
        const ProgramRun refused = run({"--fit", c.file, "-o", "out.csv", "new.csv"});
        EXPECT_EQ(refused.status, 1) << c.file;
        EXPECT_EQ(refused.out, "") << c.file;
        EXPECT_EQ(refused.err.rfind(c.err, 0), 0u) << refused.err;
        EXPECT_EQ(readFileBytes(directory.file("out.csv")), "") << c.file;
    }
}

TEST_F(SavedFit, RefusesOptionsThatDoNotGoWithIt) {
    const std::vector<std::vector<std::string>> wrong = {
        {"--fit", "fit.json", "-f", "gk3", "new.csv"},
        {"--fit", "fit.json", "-t", "utm32", "new.csv"},
        {"--fit", "fit.json", "--dms", "new.csv"},
        {"--fit", "fit.json", "--factors", "new.csv"},
        {"--fit", "fit.json", "--distribute", "idw:0", "new.csv"},
        {"--fit", "fit.json", "--distribute", "idw:-1", "new.csv"},
        {"--fit", "fit.json", "--distribute", "kriging", "new.csv"},
        {"-f", "gk3", "-t", "utm32", "--distribute", "idw", "new.csv"},
    };
    for (const auto &arguments : wrong) {
        const ProgramRun refused = run(arguments);
        EXPECT_EQ(refused.status, 2) << arguments[2];
        EXPECT_EQ(refused.out, "");
        EXPECT_NE(refused.err.find("Try 'tolvex --help'."), std::string::npos) << refused.err;
    }
}

// Many lines across a hundred chunks: the same bytes on one thread and on
// three.
TEST_F(SavedFit, SameBytesOnAnyNumberOfThreads) {
    std::string many = "Nr;x;y\n";
    for (int i = 0; i < 20000; ++i) {
        add(many, "P", std::to_string(i), ";", std::to_string(5300 + i % 700), ",",
            std::to_string(i % 1000), ";", std::to_string(3200 + (i * 7) % 700), ",5\n");
        if (i % 5000 == 0) many += "# block\n";
    }
    writeFileBytes(directory.file("many.csv"), many);
    const ProgramRun one = run({"--fit", "fit.json", "--distribute", "idw", "-j", "1", "many.csv"});
    const ProgramRun three = run(
        {"--fit", "fit.json", "--distribute", "idw", "-j", "3", "--chunk-bytes", "4096", "many.csv"});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_GT(one.out.size(), many.size());
    EXPECT_EQ(one.out, three.out);
    EXPECT_EQ(one.err, three.err);
}

TEST(CliFitHelp, NamesTheModelsAndTheOptions) {
    ScratchDirectory directory;
    const ProgramRun run = runTolvex({{"fit", "--help"}, directory.file("")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("Usage: tolvex fit [--model similarity|affine]", 0), 0u);
    for (const char *needle : {"X = a x - b y + tx", "X = a x + b y + tx", "--robust",
                               "--exclude", "--save FIT.json", "--lang", "Exit status"})
        EXPECT_NE(run.out.find(needle), std::string::npos) << needle;
    const ProgramRun main = runTolvex({{"--help"}, directory.file("")});
    for (const char *needle : {"--fit FIT.json", "--distribute idw[:EXPONENT]", "tolvex fit"})
        EXPECT_NE(main.out.find(needle), std::string::npos) << needle;
}

}  // namespace
}  // namespace tolvex::testing
