// SPDX-License-Identifier: MIT
// The built program driven through a pipe, as a script would drive it; its
// output is compared line by line with the pages it must show.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/scratch_directory.h"
#include "test_system.h"
#include "tolvex.h"

namespace {

namespace fs = std::filesystem;
using tolvex::demo::testing::ProgramRun;
using tolvex::demo::testing::runWithPipedInput;

// A fresh directory holding a copy of the program and of the library it
// loads, and whatever grid file a test puts there.
class ProgramCopy {
public:
    // The directory member is already constructed when this body runs, so program() can name the
    // target. The grid file is left out on purpose of the copying: a test that wants one creates
    // it at grid().
    ProgramCopy() {
        fs::copy_file(TOLVEXDEMO_PATH, program());
        fs::permissions(program(), fs::perms::owner_all);
        // The copy gets the library's SONAME as its file name, whatever the file at the source
        // path is called, because that is the name a loader looks for.
        fs::copy_file(TOLVEX_LIBRARY_PATH, directory_.file(TOLVEX_LIBRARY_SONAME));
    }

    std::string program() const {
        return directory_.file(fs::path(TOLVEXDEMO_PATH).filename().string());
    }
    // Only the path is made here; nothing says that the file exists. The missing-grid and Esc
    // tests rely on its absence.
    std::string grid() const { return directory_.file("BeTA2007.gsb"); }

private:
    tolvex::testing::ScratchDirectory directory_;
};

// ---------------------------------------------------------------------------
// The pages the program must show.

// An expected line: an exact text, or nothing for a line whose wording is
// our own (the maker line, the greeting, the banners' art, ...), which only
// has to be there and not be empty.
using Line = std::optional<std::string>;
// An empty optional, not an empty text: "" demands an empty line, while this one demands a line
// with something in it. Mixing them up turns the check into its opposite.
const Line ownWords;

// One language's texts, cut into the blocks that expectedTranscript puts together. Banners, page
// turns and prompts between the blocks are not part of them, and the grid message is passed
// separately because it depends on the run.
struct Pages {
    // Serves as the trace label of a failing case; the key really sent is the input of the test
    // case.
    const char *titleKey;
    std::string prompt;
    std::vector<Line> introduction;
    std::vector<Line> aboutLibrary;
    std::vector<Line> gridFile;
    // Index 0 to 2 is the example's number less one, and the same index picks the parameters below
    // and the entry in a Results array. The three must stay in step.
    std::array<std::vector<Line>, 3> exampleIntroductions;
    std::array<std::vector<Line>, 3> exampleParameters;
    std::string parametersFollow;
    std::string functionCallFollows;
    std::string resultFollows;
    std::string eastingLabel;
    // Both language tables begin this label with two blanks. They belong to the printed text and
    // add to the single blank that the result line puts before it.
    std::string northingLabel;
    std::vector<Line> closing;
};

// The count becomes the unsigned size of the vector, so it must not be negative.
std::vector<Line> repeated(const Line &line, int count) { return std::vector<Line>(count, line); }

// The values are assigned by position, in the order of the fields of Pages. Several neighbouring
// fields have the same type, so two swapped blocks would still compile and show up only as
// mismatching lines. An added or removed ownWords changes the expected number of lines just as an
// exact text does.
const Pages english{
    "e",
    "Next -->",
    {ownWords,
     "I will guide you as good as I can in English language through this",
     "small test program.",
     "",
     "Please press any key on the keyboard or press a mouse button, when",
     "you read a page."},
    {"For the implementation of the INSPIRE directive all so far in Germany",
     "available geo references with Gauss-Krueger / DHDN coordinates now",
     "must be converted to UTM / ETRS89 coordinates for future use. Tolvex",
     "supports the development of geodetic software on various platforms for",
     "this transformations by providing geodetic functions. Tolvex contains",
     "precise functions for coordinate transformations and datum shifts",
     "using the German NTv2 standard BeTA2007. The Functions can be easy",
     "called from own applications.",
     "",
     ownWords, ownWords, ownWords, ownWords, ownWords, ownWords, ownWords,
     "",
     "This small program is designed to show you some examples of the use of",
     "geodetic functions from the Tolvex in your own WINDOWS programs.",
     "",
     ownWords, ownWords, ownWords},
    {"To do coordinate transformations with BeTA2007 datum shifts, first the",
     "file BeTA2007.gsb must be initialized. The file contains the binary",
     "geodetic data and binary grid data for datum shifts between DHDN and",
     "ETRS89 for whole Germany. The file must be available in the test",
     "programs start directory, respectively in a directory described by",
     "the passed path and file name.",
     "",
     "The function setntvbinaryfile() tests and initializes the binary file",
     "BeTA2007.gsb. The geodetic data and grid data contained there are",
     "internally used by the function coordtransbeta().",
     "",
     "The function call looks like this:",
     "IF .not. setntvbinaryfile(String2Psz(cFile))",
     "  geterrorcode(@pszText)",
     "ENDIF",
     ""},
    {{{"Now we start transforming coordinates. Suppose we have a Gauss-",
       "Krueger coordinate in the geodetic reference system DHDN that we",
       "want to transform to an UTM coordinate in the geodetic reference",
       "system ETRS89. The required coordinate and reference systems I can",
       ownWords},
      {"Now we will do the same transformation without the leading meridian",
       "strip numbers in the easting of the Gauss Krueger coordinate and in",
       "the easting of the resulting UTM coordinate. Additional the UTM",
       "coordinate should not be calculated on the native meridian strip",
       "no. 32, but on the predefined strip number 31!"},
      {"In the last example we will transform a geographical GPS coordinate,",
       "which is on the reference system WGS84 to a UTM coordinate in the",
       "reference system ETRS89. The geographical coordinate is in [deg]",
       "notation."}}},
    {{{"nCoordXS := 2544876.5 // Gauss-Krueger Easting",
       "nCoordYS := 5471344.1 // Gauss-Krueger Northing",
       "nCoordSysS := 2       // Gauss-Krueger (3 degrees wide strips)",
       "nRefSysS := 162       // DHDN90 (BeTA2007), Rauenberg, Bessel",
       "nStripS := 0          // Easting is on the natural meridian strip",
       "lNoStripS := FALSE    // Easting contains strip number",
       "nCoordSysT := 3       // UTM coordinates (northern hemisphere)",
       "nRefSysT := 163       // ETRS89 (BeTA2007), geocentric, GRS80",
       "nStripT := 0          // Calculate UTM easting on native meridian",
       "lNoStripT := FALSE    // Calculate UTM easting with strip number"},
      {"nCoordXS := 544876.5  // Gauss-Krueger Easting without strip no.",
       "nCoordYS := 5471344.1 // Gauss-Krueger Northing",
       "nCoordSysS := 2       // Gauss-Krueger (3 degrees wide strips)",
       "nRefSysS := 162       // DHDN90 (BeTA2007), Rauenberg, Bessel",
       "nStripS := 2          // Easting is on the meridian strip no. 2",
       "lNoStripS := TRUE     // Easting does not contain strip number",
       "nCoordSysT := 3       // UTM coordinates (northern hemisphere)",
       "nRefSysT := 163       // ETRS89 (BeTA2007), geocentric, GRS80",
       "nStripT := 31         // Calculate UTM easting on meridian strip 31",
       "lNoStripT := TRUE     // Calculate UTM easting without strip number"},
      {"nCoordXS := 9.3154    // Geographical longitude in [deg] notation",
       "nCoordYS := 51.9634   // Geographical latitude in [deg] notation",
       "nCoordSysS := 6       // Geographic coordinates (Greenwich) [deg]",
       "nRefSysS := 10        // WGS84 (GPS BeTA2007), geocentric, WGS84",
       "nStripS := 0          // Without effect",
       "lNoStripS := FALSE    // Without effect",
       "nCoordSysT := 3       // UTM coordinates (northern hemisphere)",
       "nRefSysT := 163       // ETRS89 (BeTA2007), geocentric, GRS80",
       "nStripT := 0          // Calculate UTM easting on native meridian",
       "lNoStripT := FALSE    // Calculate UTM easting with strip number"}}},
    "I set the following parameters for the function coordtransbeta():",
    "The function call looks like this:",
    "The result is:",
    "UTM easting:",
    "  UTM northing:",
    {"I have presented some tasks here, for which calculations with the",
     "geodetic functions of Tolvex are possible. I hope you like it!",
     "",
     ownWords, ownWords, ownWords, ownWords, ownWords,
     ownWords, ownWords, ownWords, ownWords, ownWords,
     "",
     "Thank you and good-bye!"},
};

// The blocks need not have the same length as the English ones: this closing text has three lines
// before the blank and eleven ownWords, the English one two and ten. With the banner's 7 lines,
// these 17 and the prompt, the German closing page has 25 lines.
const Pages german{
    "d",
    "Weiter -->",
    {ownWords,
     "Ich werde Sie so gut ich kann in Deutscher Sprache durch dieses",
     "kleine Testprogramm führen.",
     "",
     "Bitte drücken Sie irgendeine Taste auf der Tastatur oder eine",
     "Maustaste wenn Sie eine Seite durchgelesen haben."},
    {"Zur Durchführung der INSPIRE-Richtlinie müssen die in Deutschland",
     "bisher üblicherweise in Gauß-Krüger / DHDN-Koordinaten vorliegenden",
     "Georeferenzen zukünftig als UTM / ETRS89-Koordinaten vorgehalten",
     "werden. Tolvex unterstützt die Entwicklung geodätischer Software für",
     "diese Umrechnungen auf verschiedenen Plattformen durch die Bereit-",
     "stellung geodätischer Funktionen. Tolvex enthält präzise Funktionen",
     "zur Koordinatentransformation mit Datumswechsel nach dem Deutschen",
     "NTv2-Standard BeTA2007. Die Funktionen können einfach in eigene",
     "Programme eingebunden werden.",
     "",
     ownWords, ownWords, ownWords, ownWords, ownWords, ownWords, ownWords,
     "",
     "Dieses Programm soll beispielhaft die Verwendung von geodätischen",
     "Funktionen aus der Tolvex in eigenen WINDOWS-Programmen aufzeigen.",
     "",
     ownWords, ownWords, ownWords},
    {"Um Koordinatentransformationen mit BeTA2007 Datumswechsel durchführen",
     "zu können, muss zunächst die Datei BeTA2007.gsb initialisiert werden.",
     "Die Datei enthält die binären geodätischen Daten und binären Gitter-",
     "daten für den Datumswechsel zwischen DHDN und ETRS89 für Deutschland.",
     "Die Datei muss im Startverzeichnis des Testprogramms vorhanden sein,",
     "bzw. in dem durch den Pfad und Dateinamen bezeichneten Verzeichnis.",
     "",
     "Die Funktion setntvbinaryfile() überprüft und initialisiert die",
     "Binärdatei BeTA2007.gsb. Die darin enthaltenen geodätischen Daten und",
     "Gitterdaten werden intern von der Funktion coordtransbeta() verwendet.",
     "",
     "Der Funktionsaufruf sieht so aus:",
     "IF .not. setntvbinaryfile(String2Psz(cFile))",
     "  geterrorcode(@pszText)",
     "ENDIF",
     ""},
    {{{"Jetzt wollen wir Koordinaten transformieren! Angenommen wir haben",
       "eine Gauß-Krüger-Koordinate im Bezugssystem DHDN, die wir in eine",
       "UTM-Koordinate des Bezugssystems ETRS89 umrechnen wollen. Die",
       "benötigten Koordinaten- und Bezugssysteme finde ich in der Hilfe-",
       ownWords},
      {"Jetzt wollen wir die gleiche Transformation ohne die führenden",
       "Meridianstreifennummer im Rechtswert der Gauß-Krüger-Koordinate und",
       "im Ostwert der resultierenden UTM-Koordinate durchführen. Außerdem",
       "Außerdem soll die UTM-Koordinate nicht im natürlichen Meridian-",
       "streifen 32 berechnet werden, sondern im Streifen 31!"},
      {"Im letzten Beispiel wollen wir eine geographische GPS-Koordinate,",
       "die im Bezugssystem WGS84 vorliegt, in eine UTM-Koordinate im",
       "Bezugssystem ETRS89 transformieren. Die geographische Koordinate",
       "ist in der [Grad]-Notation angegeben."}}},
    {{{"nCoordXS := 2544876.5 // Gauß-Krüger Rechtswert",
       "nCoordYS := 5471344.1 // Gauß-Krüger Hochwert",
       "nCoordSysS := 2       // Gauß-Krüger (3 Grad breite Meridianstreifen)",
       "nRefSysS := 162       // DHDN90 (BeTA2007), Rauenberg, Bessel",
       "nStripS := 0          // Rechtswert auf natürlichem Meridianstreifen",
       "lNoStripS := FALSE    // Rechtswert enthält Meridianstreifennummer",
       "nCoordSysT := 3       // UTM-Koordinaten (nördliche Hemisphäre)",
       "nRefSysT := 163       // ETRS89 (BeTA2007), geozentrisch, GRS80",
       "nStripT := 0          // Berechne UTM-Ostwert auf nat. Meridian",
       "lNoStripT := FALSE    // Berechne UTM-Ostwert mit Streifennummer"},
      {"nCoordXS := 544876.5  // Gauß-Krüger Rechtswert ohne Streifennummer",
       "nCoordYS := 5471344.1 // Gauß-Krüger Hochwert",
       "nCoordSysS := 2       // Gauß-Krüger (3 Grad breite Meridianstreifen)",
       "nRefSysS := 162       // DHDN90 (BeTA2007), Rauenberg, Bessel",
       "nStripS := 2          // Rechtswert liegt im Meridianstreifen 2",
       "lNoStripS := TRUE     // Rechtswert ohne Meridianstreifennummer",
       "nCoordSysT := 3       // UTM-Koordinaten (nördliche Hemisphäre)",
       "nRefSysT := 163       // ETRS89 (BeTA2007), geozentrisch, GRS80",
       "nStripT := 31         // Berechne UTM-Ostwert im Meridianstreifen 31",
       "lNoStripT := TRUE     // Berechne UTM-Ostwert ohne Streifennummer"},
      {"nCoordXS := 9.3154    // Geographische Länge in [Grad]-Notation",
       "nCoordYS := 51.9634   // Geographische Breite in [Grad]-Notation",
       "nCoordSysS := 6       // Geographische Koordinaten (Greenwich) [Grad]",
       "nRefSysS := 10        // WGS84 (GPS BeTA2007), geozentrisch, WGS84",
       "nStripS := 0          // Ohne Auswirkung",
       "lNoStripS := FALSE    // Ohne Auswirkung",
       "nCoordSysT := 3       // UTM-Koordinaten (nördliche Hemisphäre)",
       "nRefSysT := 163       // ETRS89 (BeTA2007), geozentrisch, GRS80",
       "nStripT := 0          // Berechne UTM-Ostwert auf nat. Meridian",
       "lNoStripT := FALSE    // Berechne UTM-Ostwert mit Streifennummer"}}},
    "Ich stelle folgende Parameter für die Funktion coordtransbeta() ein:",
    "Der Funktionsaufruf sieht so aus:",
    "Das Ergebnis ist:",
    "UTM-Ostwert:",
    "  UTM-Nordwert:",
    {"Ich habe Ihnen hier einige Aufgaben vorgestellt, deren Berechnung mit",
     "den geodätischen Funktionen aus Tolvex möglich sind. Ich hoffe Ihnen",
     "hat es gefallen!",
     "",
     ownWords, ownWords, ownWords, ownWords, ownWords, ownWords,
     ownWords, ownWords, ownWords, ownWords, ownWords,
     "",
     "Vielen Dank und Auf Wiedersehen!"},
};

// The numbers are kept as text, so the comparison covers the four decimals and the strip number
// digits exactly, without any rounding tolerance.
struct Results {
    const char *easting;
    const char *northing;
};

// The three examples with the BeTA2007 grid loaded.
constexpr std::array<Results, 3> gridResults{{
    {"32327056.6691", "5472140.1458"},
    {"762552.5826", "5475704.7757"},
    {"32521670.0093", "5757014.4460"},
}};

// Without a usable grid the datum shift of examples 1 and 2 fails; example
// 3 needs none.
constexpr std::array<Results, 3> noGridResults{{
    {"0.0000", "0.0000"},
    {"0.0000", "0.0000"},
    {"32521670.0093", "5757014.4460"},
}};

// Asks the library itself for its version, so the title page's expected line follows a new version
// without an edit here.
std::string libraryVersion() {
    // Filled with zeros, so the buffer reads as an empty text if nothing is written to it.
    char buffer[TOLVEX_TEXT_BUFFER_SIZE] = {};
    char *text = buffer;
    // The function takes the address of a pointer, hence the extra variable: an array has no
    // pointer of its own to pass. The return then copies the buffer up to its first zero byte into
    // a string that outlives it.
    getdllversion(&text);
    return buffer;
}

// The lines are copied to the end. The two arguments must be different vectors, since inserting a
// vector's own range into itself is undefined.
void append(std::vector<Line> &lines, const std::vector<Line> &more) {
    lines.insert(lines.end(), more.begin(), more.end());
}

// Builds the whole output of a run that goes through to the end, page after page, in the order the
// program prints them. The caller chooses a grid message and results that belong together; a run
// ended early is checked against a part of this list cut out by upToPrompt.
std::vector<Line> expectedTranscript(const Pages &pages, const std::string &gridMessage,
                                     const std::array<Results, 3> &results) {
    // A page is cleared by printing 25 empty lines. Each is an exact "", so any stray text in a
    // page turn counts as a mismatch.
    const std::vector<Line> pageTurn = repeated("", 25);
    std::vector<Line> banner = repeated(ownWords, 6);
    // The art is free but its height is not: six lines that must not be empty, then one that must
    // be, so 7 lines for each banner.
    banner.push_back("");
    // A list of one line, so that the prompt can be appended like the other blocks.
    const std::vector<Line> prompt{pages.prompt};

    std::vector<Line> lines;
    append(lines, pageTurn);
    append(lines, banner);
    append(lines, banner);
    // The title page comes before the choice of a language, so its texts are the same for both.
    // Its last line "--> " is exact, with the blank at the end, and differs from pages.prompt:
    // upToPrompt therefore does not count this first wait.
    append(lines, {"",
                   "Tolvex Examples Program  //  Tolvex Beispielprogramm",
                   ownWords,
                   "Tolvex Version " + libraryVersion(),
                   "",
                   "Please press the key \"e\" for the language \"English\"!",
                   "Bitte drücken Sie die Taste \"d\" für die Sprache \"Deutsch\"!",
                   "--> "});
    append(lines, pageTurn);
    append(lines, banner);
    append(lines, banner);
    // The second page repeats both banners and has an empty line before the introduction: 7 + 7 +
    // 1 lines, then 7 of text and the prompt make 23.
    lines.push_back("");
    append(lines, pages.introduction);
    append(lines, prompt);
    append(lines, pageTurn);
    append(lines, pages.aboutLibrary);
    append(lines, prompt);
    append(lines, pageTurn);
    append(lines, banner);
    append(lines, pages.gridFile);
    // The outcome of loading the grid takes the line after the block's closing empty line. In
    // English the page has 7 banner lines, 16 of text, this message and the prompt, 25 in all.
    lines.push_back(gridMessage);
    append(lines, prompt);
    append(lines, pageTurn);
    // Each example is one page without a banner. The first has 5 lines of introduction, 2 up to
    // the parameter heading, 10 parameters, 7 from the next empty line to the result, and the
    // prompt: 25 again.
    for (std::size_t example = 0; example < 3; ++example) {
        append(lines, pages.exampleIntroductions[example]);
        append(lines, {"", pages.parametersFollow});
        append(lines, pages.exampleParameters[example]);
        // The call is shown with the same two lines in both languages. The result line joins
        // labels and numbers with single blanks, so the first English example with the grid reads
        // "UTM easting: 32327056.6691   UTM northing: 5472140.1458", with three blanks in the
        // middle because of the label's own two.
        append(lines, {"", pages.functionCallFollows,
                       "coordtransbeta(nCoordXS,nCoordYS,nCoordSysS,nRefSysS,nStripS,lNoStripS;",
                       "@nCoordXT,@nCoordYT,nCoordSysT,nRefSysT,nStripT,lNoStripT)", "",
                       pages.resultFollows,
                       pages.eastingLabel + " " + results[example].easting + " " +
                           pages.northingLabel + " " + results[example].northing});
        append(lines, prompt);
        append(lines, pageTurn);
    }
    append(lines, banner);
    append(lines, pages.closing);
    append(lines, prompt);
    // A completed run turns the page once more after the last prompt, so its output ends in 25
    // empty lines. A run ended by Esc at that prompt lacks them.
    append(lines, pageTurn);
    return lines;
}

// The expected lines up to and including the `count`-th page prompt.
std::vector<Line> upToPrompt(const std::vector<Line> &lines, const std::string &prompt,
                             int count) {
    // The lines are copied, so one full transcript can serve several cases. If there are fewer
    // than count prompts, the whole list is returned.
    std::vector<Line> kept;
    for (const Line &line : lines) {
        kept.push_back(line);
        // The count goes down only on a line equal to the prompt, because && skips the decrement
        // otherwise. A line of free wording is an empty optional and never equals a text, so it
        // cannot be taken for a prompt. For count 2 the copying stops after the prompt of the
        // library page.
        if (line == prompt && --count == 0) break;
    }
    return kept;
}

// Every printed line begins with a line break, and the cursor stays behind
// the last one: the output is "\n" + line, line after line.
::testing::AssertionResult showsExactly(const std::string &output,
                                        const std::vector<Line> &expected) {
    // The emptiness test has to come first, for a program that printed nothing; it then fails here
    // with a clear message.
    if (output.empty() || output[0] != '\n') {
        return ::testing::AssertionFailure() << "output does not begin with a new line";
    }
    std::vector<std::string> actual;
    // Starting behind the first break avoids an empty line that was never printed: "\nA\nB" gives
    // the two lines A and B.
    std::size_t start = 1;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        actual.push_back(output.substr(start, end - start));
    }
    // The last line has no break behind it and is taken here. If the output ends in a break, start
    // equals its length and substr gives the empty line the cursor stands on.
    actual.push_back(output.substr(start));
    // The common part is compared before the counts, so a line lost in the middle is reported at
    // the place where the texts part and not just as a wrong total.
    for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        // An exact line must match byte for byte, blanks at the end included; a free one passes
        // with any text but fails when empty. Testing expected[i] asks whether a text is present,
        // so an expected "" takes the first branch.
        const bool matches = expected[i] ? actual[i] == *expected[i] : !actual[i].empty();
        if (!matches) {
            return ::testing::AssertionFailure()
                   << "line " << i + 1 << "\n  expected: "
                   << (expected[i] ? "\"" + *expected[i] + "\"" : "(a line of our own wording)")
                   << "\n  actual:   \"" << actual[i] << "\"";
        }
    }
    // Reached only when all common lines agree, so lines are missing or left over at the end. When
    // some are missing there is no extra line to quote, and the message shows an empty text.
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << actual.size() << " lines instead of " << expected.size() << "; first extra: \""
               << (actual.size() > expected.size() ? actual[expected.size()] : std::string())
               << "\"";
    }
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------

TEST(PipedRun, BothLanguagesShowEveryPageWithTheGridResults) {
    // The pages are held by reference, which is fine for the two constants above as they outlive
    // the test.
    const struct {
        const Pages &pages;
        const char *input;
        const char *gridMessage;
    } cases[] = {
        {english, "e", "File BeTA2007.gsb initialized successfully!"},
        {german, "d", "Datei BeTA2007.gsb erfolgreich initialisiert!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pages.titleKey);
        // This runs the built program where it stands, with its grid file beside it, not a copy.
        // The single key chooses the language; after it the input is at its end, so the later
        // waits do not hold up the run.
        const ProgramRun run = runWithPipedInput(TOLVEXDEMO_PATH, c.input);
        EXPECT_TRUE(showsExactly(run.output,
                                 expectedTranscript(c.pages, c.gridMessage, gridResults)));
        // exited comes first because the status says something only about a program that ended by
        // itself. This is an EXPECT like the one before, so a wrong page does not hide a wrong
        // status.
        EXPECT_TRUE(run.exited && run.exitStatus == 0) << "status " << run.exitStatus;
    }
}

TEST(PipedRun, MissingGridShowsItsMessageAndZerosButExampleThreeStillTransforms) {
    const ProgramCopy copy;
    // Makes sure that the copy really starts without a grid, as otherwise the expected message
    // would be the wrong one.
    ASSERT_FALSE(fs::exists(copy.grid()));
    // No input at all, as from /dev/null: English, and every wait ends at
    // once instead of after its half minute or minute.
    const ProgramRun run = runWithPipedInput(copy.program(), "");
    EXPECT_TRUE(showsExactly(
        run.output,
        expectedTranscript(english, "File BeTA2007.gsb not found in the program directory!",
                           noGridResults)));
    // A missing grid is shown to the user but is no failure of the program: it still ends with
    // status 0.
    EXPECT_TRUE(run.exited && run.exitStatus == 0) << "status " << run.exitStatus;
}

// Also in an English run the library's message is German, shown in UTF-8.
TEST(PipedRun, DefectiveGridShowsTheLibraryMessageInUtf8) {
    const struct {
        const char *name;
        // A plain function pointer holds either a lambda, which must capture nothing, or the
        // platform's own helper.
        void (*makeGrid)(const std::string &path);
        const char *message;
    } cases[] = {
        {"not an NTv2 file",
         [](const std::string &path) {
             // The temporary stream is closed at the end of this statement, so the 512 bytes are
             // in the file before the program starts.
             std::ofstream(path) << std::string(512, 'x');
         },
         "Fehler beim Lesen aus einer Datei"},
        {"a name that cannot be opened as a file", tolvex::demo::testing::makeUnopenableEntry,
         "Datei kann nicht geöffnet werden, fehlt oder ist defekt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramCopy copy;
        c.makeGrid(copy.grid());
        // A failed assertion inside makeGrid returns only from that function. This check stops the
        // test, which would otherwise go on to run the missing-grid case.
        ASSERT_TRUE(fs::exists(copy.grid()));
        const ProgramRun run = runWithPipedInput(copy.program(), "e");
        // The zeros are the same as with no grid at all; just the message line tells the cases
        // apart.
        EXPECT_TRUE(
            showsExactly(run.output, expectedTranscript(english, c.message, noGridResults)));
        EXPECT_TRUE(run.exited && run.exitStatus == 0) << "status " << run.exitStatus;
    }
}

TEST(PipedRun, EscAtALaterPromptEndsAtOnceWithNothingMore) {
    const struct {
        const char *name;
        const char *input;
        // Counts the page prompts from 1, without the title page's wait. In "dx\x1b" the d answers
        // the title page, the x prompt 1 and the Esc prompt 2; in the longer input six x answer
        // prompts 1 to 6.
        int prompt;
    } cases[] = {
        // The Esc comes last: followed at once by more bytes it would read
        // as the start of a key's escape sequence.
        {"page about the library", "dx\x1b", 2},
        {"closing page", "dxxxxxx\x1b", 7},
    };
    // No grid is put into the copies below, hence the German missing-file message and the zero
    // results. The list is the same for both cases and is built once.
    const std::vector<Line> full =
        expectedTranscript(german, "Datei BeTA2007.gsb ist nicht im Programmverzeichnis!",
                           noGridResults);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramCopy copy;
        const ProgramRun run = runWithPipedInput(copy.program(), c.input);
        // The expected list stops at the prompt itself, so even a single line of the following
        // page turn would fail the comparison of the counts.
        EXPECT_TRUE(showsExactly(run.output, upToPrompt(full, german.prompt, c.prompt)));
        // Leaving by Esc is a normal end, with the same status as a run through all pages.
        EXPECT_TRUE(run.exited && run.exitStatus == 0) << "status " << run.exitStatus;
    }
}

}  // namespace
