// SPDX-License-Identifier: MIT
// Transcripts of the built program: an input file and arguments, and the
// exact standard output, standard error and exit status a user gets.  The
// numbers were checked against coordtransbeta (agreement_test.cpp does so for
// thousands of points) and cs2cs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"
#include "support/scratch_directory.h"

namespace tolvex::testing {
namespace {

struct Transcript {
    const char *name;
    std::string input;         // written to in.txt
    const char *secondInput;   // written to in2.txt when not null
    std::vector<std::string> arguments;
    std::string out;           // standard output, or the -o file's content
    std::string err;
    int status;
    std::vector<std::string> environment = {};
    bool fromStandardInput = false;  // in.txt is standard input
};

const Transcript transcripts[] = {
    // Convergence and scale of the target's exact projection: the values
    // are GeographicLib's gamma and k for these points, to 9 decimals
    // (2.2990084351375639, 1.0001676820512391 and -2.2303551249844240,
    // 1.0002153522437280); west of the meridian grid north lies west of
    // true north.  A point beyond the pole fails in all four fields.
    {"FactorsOfTheTargetProjectionPerPoint",
     "12 50\n6 48\n9 91\n",
     nullptr,
     {"-f", "etrs89", "-t", "utm32", "--factors", "in.txt"},
     "714984.2367 5542944.0185 2.299008435 1.000167682\n"
     "276224.0846 5320655.7891 -2.230355125 1.000215352\n* * * *\n",
     "in.txt:3: invalid coordinates\n1 of 3 points not transformed\n",
     1},
    {"FactorsTakeThePrecisionAsked",
     "12 50\n",
     nullptr,
     {"-f", "etrs89", "-t", "utm32", "--factors", "-p", "12", "in.txt"},
     "714984.236736902618 5542944.018525948748 2.299008435138 1.000167682051\n",
     "",
     0},
    // On a Gauss-Krueger strip's meridian the scale is 1; Bessel's ellipsoid
    // (GeographicLib: 1.1821192739717594, 1.0001302208569154).  The header
    // names the two fields; the decimal comma holds for them too.
    {"FactorsNamedInTheHeaderWithTheFilesDecimalComma",
     "lon;lat;name\n12,0;50,0;a\n13,5;52,0;b\n",
     nullptr,
     {"-f", "dhdn", "-t", "gk4", "--factors", "in.txt"},
     "lon;lat;name;convergence;scale\n4500000,0000;5540279,5420;a;0,000000000;1,000000000\n"
     "4603001,5955;5763813,2461;b;1,182119274;1,000130221\n",
     "in.txt: read as: separator ';', decimal comma, header in line 1, columns 1,2 (by the "
     "header's names)\n",
     0},
    {"FactorsRefusedForAGeographicTarget",
     "3544876.512 5712345.120\n",
     nullptr,
     {"-f", "gk", "-t", "etrs89", "--factors", "in.txt"},
     "",
     "tolvex: --factors needs a projected target (Gauss-Krueger or UTM): a geographic one "
     "has no grid north and no scale\nTry 'tolvex --help'.\n",
     2},
    {"GaussKruegerStrip3ToUtm32",
     "P1 3544876.512 5712345.120 101.25\nP2 3567000.000 5650000.000 99.80\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "in.txt"},
     "P1 544784.9752 5710499.6458 101.25\nP2 566899.2258 5648179.4440 99.80\n",
     "",
     0},
    {"EpsgCodesAreTheSameSystems",
     "P1 3544876.512 5712345.120 101.25\nP2 3567000.000 5650000.000 99.80\n",
     nullptr,
     {"--from", "EPSG:31467", "--to", "25832", "in.txt"},
     "P1 544784.9752 5710499.6458 101.25\nP2 566899.2258 5648179.4440 99.80\n",
     "",
     0},
    {"MixedStripsToNaturalZones",
     "2544876.500 5471344.100\n3544876.512 5712345.120\n4468123.456 5432100.000\n5412000.000 5700000.000\n",
     nullptr,
     {"-f", "gk", "-t", "utm", "in.txt"},
     "32327056.6691 5472140.1458\n32544784.9752 5710499.6458\n32687336.9145 5433441.6100\n33411899.1939 5698165.3147\n",
     "",
     0},
    {"Utm32BackToGaussKruegerStrip3",
     "544784.9752 5710499.6458\n",
     nullptr,
     {"-f", "EPSG:25832", "-t", "EPSG:31467", "in.txt"},
     "3544876.5120 5712345.1200\n",
     "",
     0},
    {"UtmWithZoneToNaturalStrips",
     "32544784.9752 5710499.6458\n33412000.000 5700000.000\n",
     nullptr,
     {"-f", "utm", "-t", "gk", "in.txt"},
     "3544876.5120 5712345.1200\n5412100.8609 5701835.4315\n",
     "",
     0},
    {"Utm32WithZoneNumberEpsg4647",
     "32544784.9752 5710499.6458\n",
     nullptr,
     {"-f", "EPSG:4647", "-t", "gk3", "in.txt"},
     "3544876.5120 5712345.1200\n",
     "",
     0},
    {"Utm33ToForcedStrip4",
     "412000.000 5700000.000\n",
     nullptr,
     {"-f", "utm33", "-t", "gk4", "in.txt"},
     "4620639.0525 5702505.8775\n",
     "",
     0},
    {"GaussKruegerToUtm33WithZoneNumber",
     "4620639.0525 5702505.8775\n",
     nullptr,
     {"-f", "gk4", "-t", "EPSG:5650", "in.txt"},
     "33412000.0000 5700000.0000\n",
     "",
     0},
    {"GaussKruegerToGeographicEtrs89",
     "P1 3544876.512 5712345.120 101.25\nP2 3567000.000 5650000.000 99.80\n",
     nullptr,
     {"-f", "gk3", "-t", "etrs89", "in.txt"},
     "P1 9.645820731 51.543814943 101.25\nP2 9.953019670 50.981315936 99.80\n",
     "",
     0},
    {"GeographicEtrs89ToNaturalStrips",
     "9.3154 51.9634\n13.40495 52.52001\n",
     nullptr,
     {"-f", "etrs89", "-t", "gk", "in.txt"},
     "3521751.7125 5758878.2723\n4595468.3831 5821693.5255\n",
     "",
     0},
    {"Wgs84ToUtmNeedsNoGrid",
     "9.3154 51.9634\n13.40495 52.52001\n",
     nullptr,
     {"-f", "wgs84", "-t", "utm32", "in.txt"},
     "521670.0093 5757014.4460\n798809.3446 5828000.8042\n",
     "",
     0,
     {"TOLVEX_GRID=/nonexistent/BETA2007.gsb"}},
    {"GeographicDhdnToEtrs89",
     "9.3154 51.9634\n13.40495 52.52001\n",
     nullptr,
     {"-f", "EPSG:4314", "-t", "EPSG:4258", "in.txt"},
     "9.314289317 51.962032261\n13.403205494 52.518602037\n",
     "",
     0},
    {"GeographicEtrs89ToDhdnAsDms",
     "9.3154 51.9634\n13.40495 52.52001\n",
     nullptr,
     {"-f", "etrs89", "-t", "dhdn", "--dms", "in.txt"},
     "9\xc2""\xb0""18'59.43906\" 51\xc2""\xb0""57'53.16441\"\n13\xc2""\xb0""24'24.10135\" 52\xc2""\xb0""31'17.10522\"\n",
     "",
     0},
    {"DmsTextInput",
     "9\xc2""\xb0""18'55.44\" 51\xc2""\xb0""57'48.24\"\n9d18'55.44\"E 51d57'48.24\"N\n9\xc2""\xb0""18\xe2""\x80""\xb2""55.44\xe2""\x80""\xb3"" 51\xc2""\xb0""57\xe2""\x80""\xb2""48.24\xe2""\x80""\xb3""\n",
     nullptr,
     {"-f", "dhdn", "-t", "gk3", "in.txt"},
     "3521676.0311 5758725.7580\n3521676.0311 5758725.7580\n3521676.0311 5758725.7580\n",
     "",
     0},
    {"PackedDmsInAndOut",
     "91855.44 515748.24\n91875.44 515748.24\n",
     nullptr,
     {"-f", "dhdn", "-t", "etrs89", "--packed", "in.txt"},
     "91851.44154 515743.31614\n* *\n",
     "in.txt:2: column 1: minutes or seconds of a geographic coordinate >= 60\n1 of 2 points not transformed\n",
     1},
    {"DmsMinutesOfSixtyAreAnError",
     "9\xc2""\xb0""60'00\" 51\xc2""\xb0""57'48.24\"\n",
     nullptr,
     {"-f", "dhdn", "-t", "gk3", "in.txt"},
     "* *\n",
     "in.txt:1: column 1: minutes or seconds of a geographic coordinate >= 60\n1 of 1 points not transformed\n",
     1},
    {"GermanCsvWithHeaderAndDecimalComma",
     "Punkt;Rechtswert;Hochwert;Bemerkung\n1001;3544876,512;5712345,120;Mast\n1002;3567000,000;5650000,000;Grenzstein\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "--decimal-comma", "--header", "in.txt"},
     "Punkt;Rechtswert;Hochwert;Bemerkung\n1001;544784,9752;5710499,6458;Mast\n1002;566899,2258;5648179,4440;Grenzstein\n",
     "",
     0},
    {"LeadingPointNumberIsNotAnEasting",
     "1001 3544876.512 5712345.120 7\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "in.txt"},
     "1001 544784.9752 5710499.6458 7\n",
     "",
     0},
    // The engine would take 1001 degrees to some strip: no longitude.
    {"LeadingPointNumberIsNotALongitude",
     "1001 9.3154 51.9634\n1002 13.40495 52.52001\n",
     nullptr,
     {"-f", "dhdn", "-t", "gk", "in.txt"},
     "1001 3521676.0311 5758725.7580\n1002 4595353.0224 5821534.5583\n",
     "",
     0},
    {"ColumnsByHeaderNameInAnyOrder",
     "Hochwert;Rechtswert;Nr\n5712345,120;3544876,512;1\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "--decimal-comma", "--header", "-c", "rechtswert,Hochwert", "in.txt"},
     "Hochwert;Rechtswert;Nr\n5710499,6458;544784,9752;1\n",
     "",
     0},
    {"ColumnsByNumber",
     "5712345.120 x 3544876.512\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "--columns", "3,1", "in.txt"},
     "5710499.6458 x 544784.9752\n",
     "",
     0},
    {"UnknownHeaderNameStops",
     "Hochwert;Rechtswert\n5712345,120;3544876,512\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "--decimal-comma", "--header", "-c", "Ost,Nord", "in.txt"},
     "",
     "tolvex: in.txt: the header has no column \"Ost\"\n",
     2},
    {"TabSeparated",
     "P1\t3544876.512\t5712345.120\tweg, alt\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "in.txt"},
     "P1\t544784.9752\t5710499.6458\tweg, alt\n",
     "",
     0},
    {"CommaSeparatedWithQuotedField",
     "P1,3544876.512,5712345.120,\"Weg; alt, 3\"\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "in.txt"},
     "P1,544784.9752,5710499.6458,\"Weg; alt, 3\"\n",
     "",
     0},
    {"SemicolonSeparatedWithBlanksAroundFields",
     "P1 ; 3544876.512 ;5712345.120; x\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "-d", ";", "in.txt"},
     "P1 ; 544784.9752 ;5710499.6458; x\n",
     "",
     0},
    {"CommentsBlankLinesAndOtherBytesPassThrough",
     "# Aufnahme 2019\n\n  # einger\xc3""\xbc""ckt\nP1 3544876.512 5712345.120 Stra\xdf""e \"alt\"  \t\n   \n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "in.txt"},
     "# Aufnahme 2019\n\n  # einger\xc3""\xbc""ckt\nP1 544784.9752 5710499.6458 Stra\xdf""e \"alt\"  \t\n   \n",
     "",
     0},
    {"BadNumbersNameTheirColumn",
     "P1 3544876.512 5712345.120\nP2 35448x6.5 5712345.120\nP3 3544876.512 57123z5\nP4 3544876.512\nP5 inf 5712345.120\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "in.txt"},
     "P1 544784.9752 5710499.6458\nP2 * *\nP3 * *\nP4 3544876.512\nP5 * *\n",
     "in.txt:2: column 2: \"35448x6.5\" is not a number\nin.txt:3: column 3: \"57123z5\" is not a number\nin.txt:4: only 2 columns, the coordinates are in columns 2 and 3\nin.txt:5: column 2: \"inf\" is not a number\n4 of 5 points not transformed\n",
     1},
    {"PointOutsideTheGrid",
     "P1 3544876.512 5712345.120\nP2 2500000.000 5000000.000\n",
     nullptr,
     {"-f", "gk", "-t", "utm", "in.txt"},
     "P1 32544784.9752 5710499.6458\nP2 * *\n",
     "in.txt:2: coordinate outside the NTv2 grid\n1 of 2 points not transformed\n",
     1},
    {"GermanMessages",
     "P1 3544876.512 5712345.120\nP2 2500000.000 5000000.000\nP3 35x 5712345.120\n",
     nullptr,
     {"-f", "gk", "-t", "utm", "--lang", "de", "in.txt"},
     "P1 32544784.9752 5710499.6458\nP2 * *\nP3 * *\n",
     "in.txt:2: Koordinate au\xc3""\x9f""erhalb des Bereichs der NTv2 Gitterdatei\nin.txt:3: Spalte 2: \"35x\" ist keine Zahl\n2 von 3 Punkten nicht transformiert\n",
     1},
    {"StrictStopsAtTheFirstBadLine",
     "P1 3544876.512 5712345.120\nP2 2500000.000 5000000.000\nP3 3544876.512 5712345.120\n",
     nullptr,
     {"-f", "gk", "-t", "utm", "--strict", "in.txt"},
     "P1 32544784.9752 5710499.6458\n",
     "in.txt:2: coordinate outside the NTv2 grid\n",
     1},
    {"CrlfLineEndsKept",
     "P1 3544876.512 5712345.120\r\n# c\r\n\r\nP2 3567000.000 5650000.000\r\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "in.txt"},
     "P1 544784.9752 5710499.6458\r\n# c\r\n\r\nP2 566899.2258 5648179.4440\r\n",
     "",
     0},
    {"MissingFinalNewlineKept",
     "P1 3544876.512 5712345.120\nP2 3567000.000 5650000.000",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "in.txt"},
     "P1 544784.9752 5710499.6458\nP2 566899.2258 5648179.4440",
     "",
     0},
    {"ByteOrderMarkKeptAndSkipped",
     "\xef\xbb\xbf" "3544876.512;5712345.120\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "in.txt"},
     "\xef\xbb\xbf" "544784.9752;5710499.6458\n",
     "",
     0},
    {"ByteOrderMarkBeforeHeaderName",
     "\xef\xbb\xbf" "Rechtswert;Hochwert\n3544876,512;5712345,120\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "--decimal-comma", "--header", "-c", "Rechtswert,Hochwert", "in.txt"},
     "\xef\xbb\xbf" "Rechtswert;Hochwert\n544784,9752;5710499,6458\n",
     "",
     0},
    {"EmptyFile",
     "",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "in.txt"},
     "",
     "",
     0},
    {"StandardInput",
     "P1 3544876.512 5712345.120 101.25\nP2 3567000.000 5650000.000 99.80\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32"},
     "P1 544784.9752 5710499.6458 101.25\nP2 566899.2258 5648179.4440 99.80\n",
     "",
     0,
     {},
     true},
    {"TwoFilesEachWithItsHeader",
     "Nr;Rechtswert;Hochwert\n1;3544876,512;5712345,120\n",
     "Nr;Rechtswert;Hochwert\n2;3567000,000;5650000,000\n3;x;1\n",
     {"-f", "gk3", "-t", "utm32", "--decimal-comma", "--header", "in.txt", "in2.txt"},
     "Nr;Rechtswert;Hochwert\n1;544784,9752;5710499,6458\nNr;Rechtswert;Hochwert\n2;566899,2258;5648179,4440\n3;*;*\n",
     "in2.txt:3: column 2: \"x\" is not a number\n1 of 3 points not transformed\n",
     1},
    {"PrecisionOption",
     "P1 3544876.512 5712345.120 101.25\nP2 3567000.000 5650000.000 99.80\n",
     nullptr,
     {"-f", "gk3", "-t", "etrs89", "--precision", "3", "in.txt"},
     "P1 9.646 51.544 101.25\nP2 9.953 50.981 99.80\n",
     "",
     0},
    {"OutputFile",
     "P1 3544876.512 5712345.120 101.25\nP2 3567000.000 5650000.000 99.80\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "-o", "out.txt", "in.txt"},
     "P1 544784.9752 5710499.6458 101.25\nP2 566899.2258 5648179.4440 99.80\n",
     "",
     0},
    {"MissingInputFile",
     "",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "missing.txt"},
     "",
     "tolvex: cannot open missing.txt: No such file or directory\n",
     1},
    {"MissingGridFile",
     "P1 3544876.512 5712345.120 101.25\nP2 3567000.000 5650000.000 99.80\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "--grid", "missing.gsb", "in.txt"},
     "",
     "tolvex: cannot load the grid missing.gsb: grid file cannot be opened, is missing or defective; a grid named without a folder is looked for in the current folder, the folders of TOLVEX_GRID_PATH, beside this program, in PROJ's user folder (~/.local/share/proj) and in /usr/share/proj.\nA datum shift between DHDN90 and ETRS89 needs the BeTA2007 grid: install the Debian\npackage proj-data (it brings /usr/share/proj/BETA2007.gsb), or name the file with\n--grid PATH or the environment variable TOLVEX_GRID.\n",
     1},
    {"MissingGridInEnvironment",
     "P1 3544876.512 5712345.120 101.25\nP2 3567000.000 5650000.000 99.80\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "in.txt"},
     "",
     "tolvex: cannot load the grid missing.gsb: grid file cannot be opened, is missing or defective; a grid named without a folder is looked for in the current folder, the folders of TOLVEX_GRID_PATH, beside this program, in PROJ's user folder (~/.local/share/proj) and in /usr/share/proj.\nA datum shift between DHDN90 and ETRS89 needs the BeTA2007 grid: install the Debian\npackage proj-data (it brings /usr/share/proj/BETA2007.gsb), or name the file with\n--grid PATH or the environment variable TOLVEX_GRID.\n",
     1,
     {"TOLVEX_GRID=missing.gsb"}},
    {"UnknownSystem",
     "P1 3544876.512 5712345.120 101.25\nP2 3567000.000 5650000.000 99.80\n",
     nullptr,
     {"-f", "gk7", "-t", "utm32", "in.txt"},
     "",
     "tolvex: unknown system \"gk7\"; the systems are:\n  gk                            Gauss-Krueger on DHDN90, natural strip (strip number in the easting)\n  gk2     EPSG:31466 EPSG:5676  Gauss-Krueger on DHDN90, strip 2 (meridian 6 E)\n  gk3     EPSG:31467 EPSG:5677  Gauss-Krueger on DHDN90, strip 3 (meridian 9 E)\n  gk4     EPSG:31468 EPSG:5678  Gauss-Krueger on DHDN90, strip 4 (meridian 12 E)\n  gk5     EPSG:31469 EPSG:5679  Gauss-Krueger on DHDN90, strip 5 (meridian 15 E)\n  utm                           UTM on ETRS89, natural zone (zone number in the easting)\n  utm32   EPSG:25832            UTM zone 32 on ETRS89, easting without zone number\n  utm33   EPSG:25833            UTM zone 33 on ETRS89, easting without zone number\n  utm32z  EPSG:4647             UTM zone 32 on ETRS89, zone number in the easting (32xxxxxx)\n  utm33z  EPSG:5650             UTM zone 33 on ETRS89, zone number in the easting (33xxxxxx)\n  dhdn    EPSG:4314             geographic DHDN90: longitude, latitude in degrees\n  etrs89  EPSG:4258             geographic ETRS89: longitude, latitude in degrees\n  wgs84   EPSG:4326             geographic WGS84 (handled as ETRS89): longitude, latitude\nHeight parts after an ETRS89 system's name (utm32+h, etrs89+dhhn2016):\n  +h        ellipsoidal heights on ETRS89 (GRS80), as GNSS gives them, metres\n              EPSG:4937 (etrs89+h)\n  +dhhn2016 DHHN2016 normal heights through the quasigeoid GCG2016, metres\n              EPSG:<plan>+7837, e.g. EPSG:25832+7837, EPSG:4258+7837\nTry 'tolvex --help'.\n",
     2},
    {"TargetMissing",
     "P1 3544876.512 5712345.120 101.25\nP2 3567000.000 5650000.000 99.80\n",
     nullptr,
     {"-f", "gk3", "in.txt"},
     "",
     "tolvex: both --from and --to are needed\nTry 'tolvex --help'.\n",
     2},
    {"UnknownOption",
     "P1 3544876.512 5712345.120 101.25\nP2 3567000.000 5650000.000 99.80\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "--fast", "in.txt"},
     "",
     "tolvex: unknown option --fast\nTry 'tolvex --help'.\n",
     2},
    {"HeaderNamesNeedHeader",
     "P1 3544876.512 5712345.120 101.25\nP2 3567000.000 5650000.000 99.80\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "-c", "Ost,Nord", "in.txt"},
     "",
     "tolvex: columns named by the header need --header\nTry 'tolvex --help'.\n",
     2},
    {"DecimalCommaWithCommaSeparator",
     "P1 3544876.512 5712345.120 101.25\nP2 3567000.000 5650000.000 99.80\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "--decimal-comma", "-d", ",", "in.txt"},
     "",
     "tolvex: --decimal-comma cannot go with the separator ','\nTry 'tolvex --help'.\n",
     2},
    {"OutputOverInputRefused",
     "P1 3544876.512 5712345.120 101.25\nP2 3567000.000 5650000.000 99.80\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "-o", "in.txt", "in.txt"},
     "",
     "tolvex: the output in.txt is also an input; it would be overwritten before it is read\n",
     2},
    // The second line is no header: only the first can be one.
    {"LinesBeforeTheColumnsAreFoundKeepTheirText",
     "Liste\nabc;def\n3544876.512;5712345.120\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "in.txt"},
     "Liste\nabc;def\n544784.9752;5710499.6458\n",
     "in.txt:1: no two coordinate columns found\nin.txt:2: no two coordinate columns found\n2 of 3 "
     "points not transformed\n",
     1},
    {"BothCoordinatesNamedInOneColumnRefused",
     "x;y\n10;50\n",
     nullptr,
     {"-f", "wgs84", "-t", "utm32", "--header", "-c", "1,x", "in.txt"},
     "",
     "tolvex: in.txt: the columns 1 and \"x\" are both column 1; easting and northing need two columns\n",
     2},
    {"OneHeaderNameTwiceInOtherCaseRefused",
     "x;y\n10;50\n",
     nullptr,
     {"-f", "wgs84", "-t", "utm32", "--header", "-c", "x,X", "in.txt"},
     "",
     "tolvex: -c takes two different columns, as 2,3 or as header names X,Y, and a third for the heights (2,3,4 or X,Y,H)\nTry 'tolvex --help'.\n",
     2},
    {"HeaderErrorNamesTheMissingColumn",
     "x;y\n10;50\n",
     nullptr,
     {"-f", "wgs84", "-t", "utm32", "--header", "-c", "x,z", "in.txt"},
     "",
     "tolvex: in.txt: the header has no column \"z\"\n",
     2},
    {"DmsSecondsBeyondThirteenDecimalsRefused",
     "9.5 51.5\n",
     nullptr,
     {"-f", "wgs84", "-t", "etrs89", "--dms", "-p", "14", "in.txt"},
     "",
     "tolvex: --dms and --packed take a precision from 0 to 13 decimals of a second\nTry 'tolvex --help'.\n",
     2},
    {"DmsSecondsWithThirteenDecimals",
     "9.5 51.5\n-179.75 -89.5\n",
     nullptr,
     {"-f", "wgs84", "-t", "etrs89", "--dms", "-p", "13", "in.txt"},
     "9\xc2\xb0" "30'00.0000000000000\" 51\xc2\xb0" "30'00.0000000000000\"\n"
     "-179\xc2\xb0" "45'00.0000000000000\" -89\xc2\xb0" "30'00.0000000000000\"\n",
     "",
     0},
    {"ExponentsWithTheirOwnSign",
     "3.5445e+06 5.712345e+06\n3.5445e+6 5.712345e6\n3.5e++06 5.7e6\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "in.txt"},
     "544408.6128 5710499.5362\n544408.6128 5710499.5362\n* *\n",
     "in.txt:3: column 1: \"3.5e++06\" is not a number\n1 of 3 points not transformed\n",
     1},
    {"DecimalDegreesWithHemisphereLetters",
     "9.3154E 51.9634N\n9.3154e 51.9634n\n",
     nullptr,
     {"-f", "etrs89", "-t", "gk", "in.txt"},
     "3521751.7125 5758878.2723\n3521751.7125 5758878.2723\n",
     "",
     0},
    {"OutputDashIsStandardOutput",
     "P1 3544876.512 5712345.120 101.25\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "-o", "-", "in.txt"},
     "P1 544784.9752 5710499.6458 101.25\n",
     "",
     0},
    {"DmsOutputKeepsTheHemisphereLettersOfTheInput",
     "Kirchturm  9\xc2\xb0" "18'55.44\"E  51\xc2\xb0" "57'48.24\"N\n"
     "Funkmast   13d24'18.00\"e 52d31'12.00\"n\nOhne 9.3154 51.9634\n",
     nullptr,
     {"-f", "etrs89", "-t", "dhdn", "--dms", "in.txt"},
     "Kirchturm  9\xc2\xb0" "18'59.43906\"E  51\xc2\xb0" "57'53.16441\"N\n"
     "Funkmast   13\xc2\xb0" "24'24.28138\"e 52\xc2\xb0" "31'17.06921\"n\n"
     "Ohne 9\xc2\xb0" "18'59.43906\" 51\xc2\xb0" "57'53.16441\"\n",
     "",
     0},
    {"NorthingFirstNamesTheOptionThatSwapsTheColumns",
     "P1 5712345.120 3544876.512\nP2 5650000.000 3567000.000\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "in.txt"},
     "P1 * *\nP2 * *\n",
     "in.txt:1: coordinate outside the NTv2 grid; with the columns swapped (--columns 3,2) it "
     "converts\nin.txt:2: coordinate outside the NTv2 grid\n2 of 2 points not transformed\n",
     1},
    {"NorthingFirstByHeaderNamesInGerman",
     "Hochwert;Rechtswert\n5712345,120;3544876,512\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "--header", "--decimal-comma", "-c", "Hochwert,Rechtswert",
      "--lang", "de", "in.txt"},
     "Hochwert;Rechtswert\n*;*\n",
     "in.txt:2: Koordinate au\xc3\x9f" "erhalb des Bereichs der NTv2 Gitterdatei; mit "
     "vertauschten Spalten (--columns 2,1) ginge es\n1 von 1 Punkten nicht transformiert\n",
     1},
    // Files as people write them: what the options do not say is found,
    // and said once.  The German export of docs/tool.md, without options.
    {"GermanExportNeedsNoOptions",
     "\xef\xbb\xbf" "Punktnr;Rechtswert;Hochwert;H\xc3\xb6he;Bemerkung\r\n"
     "1001;3544876,512;5712345,120;101,25;Grenzstein\r\n1002;3545012,874;5712401,903;102,10;Mast\r\n"
     "1003;4468123,456;5432100,000;455,80;Br\xc3\xbc" "cke S\xc3\xbc" "d\r\n",
     nullptr,
     {"-f", "gk", "-t", "utm", "in.txt"},
     "\xef\xbb\xbf" "Punktnr;Rechtswert;Hochwert;H\xc3\xb6he;Bemerkung\r\n"
     "1001;32544784,9752;5710499,6458;101,25;Grenzstein\r\n1002;32544921,2836;5710556,4022;102,10;Mast\r\n"
     "1003;32687336,9145;5433441,6100;455,80;Br\xc3\xbc" "cke S\xc3\xbc" "d\r\n",
     "in.txt: read as: separator ';', decimal comma, header in line 1, columns 2,3 (by the "
     "header's names)\n",
     0},
    {"HeaderNamesChooseTheColumns",
     "Punkt;Hochwert;Rechtswert\n1001;5712345,120;3544876,512\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "--header", "--decimal-comma", "in.txt"},
     "Punkt;Hochwert;Rechtswert\n1001;5710499,6458;544784,9752\n",
     "in.txt: read as: separator ';', decimal comma, header in line 1, columns 3,2 (by the "
     "header's names)\n",
     0},
    // Windows-1252, latitude first.
    {"HeaderNamesLaengeAndBreiteInWindows1252",
     "Nr;Breite;L\xe4nge\n1;51,9634;9,3154\n",
     nullptr,
     {"-f", "etrs89", "-t", "gk", "in.txt"},
     "Nr;Breite;L\xe4nge\n1;5758878,2723;3521751,7125\n",
     "in.txt: read as: separator ';', decimal comma, header in line 1, columns 3,2 (by the "
     "header's names)\n",
     0},
    // X and Y mean one thing to German surveyors and the other to everyone
    // else: they choose nothing, and a swapped pair is named.
    {"HeaderNamesXAndYChooseNothing",
     "Punkt;X;Y\n1001;5712345.120;3544876.512\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "in.txt"},
     "Punkt;X;Y\n1001;*;*\n",
     "in.txt: read as: separator ';', header in line 1, columns 2,3\nin.txt:2: coordinate outside "
     "the NTv2 grid; with the columns swapped (--columns 3,2) it converts\n1 of 1 points not "
     "transformed\n",
     1},
    {"DecimalCommaFoundUnderBlanks",
     "P1 3544876,512 5712345,120\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "in.txt"},
     "P1 544784,9752 5710499,6458\n",
     "in.txt: read as: separator blanks, decimal comma, columns 2,3\n",
     0},
    // Under ',' this line is 9, "5;51" and 25, two numbers that make a
    // point 26 degrees further south; coordinates stand side by side.
    {"SemicolonsAndDecimalCommasAreNotReadAsCommaSeparated",
     "lon;lat;h\n9,5;51,25;200,5\n",
     nullptr,
     {"-f", "etrs89", "-t", "utm32", "in.txt"},
     "lon;lat;h\n534895,8247;5677745,1783;200,5\n",
     "in.txt: read as: separator ';', decimal comma, header in line 1, columns 1,2 (by the "
     "header's names)\n",
     0},
    {"DecimalCommaFoundInTheColumnsAskedFor",
     "P;3544876,512;5712345,120\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "-c", "2,3", "in.txt"},
     "P;544784,9752;5710499,6458\n",
     "in.txt: read as: separator ';', decimal comma, columns 2,3\n",
     0},
    // The reading is said before the messages about the lines it reads.
    {"ReadingSaidInGermanBetweenTheLinesMessages",
     "Koordinaten\n1001;3544876,512;5712345,120\n1002;2500000,000;5000000,000\n",
     nullptr,
     {"-f", "gk", "-t", "utm", "--lang", "de", "in.txt"},
     "Koordinaten\n1001;32544784,9752;5710499,6458\n1002;*;*\n",
     "in.txt:1: keine zwei Koordinatenspalten gefunden\nin.txt: gelesen als: Trennzeichen ';', "
     "Dezimalkomma, Spalten 2,3\nin.txt:3: Koordinate au\xc3\x9f" "erhalb des Bereichs der NTv2 "
     "Gitterdatei\n2 von 3 Punkten nicht transformiert\n",
     1},
    {"QuietSaysNothingOfTheReading",
     "1001;3544876,512;5712345,120\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "-q", "in.txt"},
     "1001;544784,9752;5710499,6458\n",
     "",
     0},
    // Files read alike are said once; a file read otherwise is said again.
    {"FilesReadAlikeAreSaidOnce",
     "1;3544876,512;5712345,120\n",
     "2;3567000,000;5650000,000\n",
     {"-f", "gk3", "-t", "utm32", "in.txt", "in2.txt"},
     "1;544784,9752;5710499,6458\n2;566899,2258;5648179,4440\n",
     "in.txt: read as: separator ';', decimal comma, columns 2,3\n",
     0},
    {"AFileReadOtherwiseIsSaidAgain",
     "1;3544876,512;5712345,120\n",
     "2 3567000.000 5650000.000\n",
     {"-f", "gk3", "-t", "utm32", "in.txt", "in2.txt"},
     "1;544784,9752;5710499,6458\n2 566899.2258 5648179.4440\n",
     "in.txt: read as: separator ';', decimal comma, columns 2,3\nin2.txt: read as: separator "
     "blanks, columns 2,3\n",
     0},
    // A first line that is no header, with the columns asked for, names
    // what they hold; the decimal comma the next line shows holds for it.
    {"ColumnsAskedForNameTheFirstLinesFault",
     "P1;35x;5712345,1\nP2;3544876,5;5712345,1\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "-c", "2,3", "in.txt"},
     "P1;*;*\nP2;544784,9632;5710499,6259\n",
     "in.txt: read as: separator ';', decimal comma, columns 2,3\nin.txt:1: column 2: \"35x\" is "
     "not a number\n1 of 2 points not transformed\n",
     1},
    {"ColumnsAskedForFallBackOnTheFirstLine",
     "Punkt;Rechtswert;Hochwert\nabc\n1;3544876.5;5712345.2\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "-c", "2,3", "in.txt"},
     "Punkt;*;*\nabc\n1;544784.9632;5710499.7258\n",
     "in.txt:1: column 2: \"Rechtswert\" is not a number\nin.txt:2: only 1 column, the "
     "coordinates are in columns 2 and 3\n2 of 3 points not transformed\n",
     1},
    {"NorthingFirstAfterAPointNumberNamesTheSwap",
     "1001 5626514.766 2505917.264\n1002 5712345.120 3544876.512\n",
     nullptr,
     {"-f", "gk", "-t", "utm", "in.txt"},
     "1001 * *\n1002 * *\n",
     "in.txt:1: coordinate outside the NTv2 grid; with the columns swapped (--columns 3,2) it "
     "converts\nin.txt:2: coordinate outside the NTv2 grid\n2 of 2 points not transformed\n",
     1},
    // Each result goes back where its value stood; the letters say which
    // value is which in every line.
    {"HemisphereLettersPutLatitudeFirst",
     "Kirche 50\xc2\xb0" "46'31.08\"N 6\xc2\xb0" "05'02.04\"E\n"
     "Turm 6\xc2\xb0" "05'02.04\"E 50\xc2\xb0" "46'31.08\"N\n",
     nullptr,
     {"-f", "etrs89", "-t", "dhdn", "--dms", "in.txt"},
     "Kirche 50\xc2\xb0" "46'35.54940\"N 6\xc2\xb0" "05'04.33461\"E\n"
     "Turm 6\xc2\xb0" "05'04.33461\"E 50\xc2\xb0" "46'35.54940\"N\n",
     "in.txt: read as: separator blanks, columns 3,2 (by the letters N/S and E/W)\n",
     0},
    {"HemisphereLettersOfOneAxisOnBothValuesFail",
     "9.3154N 51.9634N\n9.3154E 51.9634E\n51.9634N 9.3154E\n",
     nullptr,
     {"-f", "etrs89", "-t", "gk", "in.txt"},
     "* *\n* *\n5758878.2723 3521751.7125\n",
     "in.txt:1: both coordinates carry latitude letters (N, S)\nin.txt:2: both coordinates carry "
     "longitude letters (E, W)\n2 of 3 points not transformed\n",
     1},
    {"OutputDirNeedsInputsByName",
     "P1 3544876.512 5712345.120\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "--output-dir", "."},
     "",
     "tolvex: --output-dir needs input files by name\nTry 'tolvex --help'.\n",
     2,
     {},
     true},
    {"OutputDirAndOutputFileExcludeEachOther",
     "P1 3544876.512 5712345.120\n",
     nullptr,
     {"-f", "gk3", "-t", "utm32", "--output-dir", ".", "-o", "x.txt", "in.txt"},
     "",
     "tolvex: --output and --output-dir exclude each other\nTry 'tolvex --help'.\n",
     2},
    {"LatitudesBeyondThePolesFail",
     "9 91\n9 -90.5\n9 89.9\n",
     nullptr,
     {"-f", "wgs84", "-t", "utm32", "in.txt"},
     "* *\n* *\n500000.0000 9986800.0129\n",
     "in.txt:1: invalid coordinates\nin.txt:2: invalid coordinates\n2 of 3 points not "
     "transformed\n",
     1},
    // An easting without the zone number that utm's eastings carry is no
    // zone at all (read as zone 0, its meridian at -183 degrees): refused,
    // naming the systems for such eastings, not offering to swap columns.
    {"UtmEastingWithoutItsZoneNumberFails",
     "1001 500000 5500000\n1002 32500000 5500000\n1003 61500000 5500000\n",
     nullptr,
     {"-f", "utm", "-t", "etrs89", "in.txt"},
     "1001 * *\n1002 9.000000000 49.652542924\n1003 * *\n",
     "in.txt:1: invalid coordinates; the easting carries no zone number: name the zone, utm32 or "
     "utm33\nin.txt:3: invalid coordinates\n2 of 3 points not transformed\n",
     1},
    {"GaussKruegerEastingWithoutItsStripNumberIsNamed",
     "Punkt;Rechtswert;Hochwert\n1;544876,512;5712345,120\n",
     nullptr,
     {"-f", "gk", "-t", "utm", "--lang", "de", "in.txt"},
     "Punkt;Rechtswert;Hochwert\n1;*;*\n",
     "in.txt: gelesen als: Trennzeichen ';', Dezimalkomma, Kopfzeile in Zeile 1, Spalten 2,3 (nach den "
     "Namen der Kopfzeile)\nin.txt:2: Koordinate au\xC3\x9F" "erhalb des Bereichs der NTv2 Gitterdatei; der "
     "Rechtswert tr\xC3\xA4gt keine Streifennummer: den Streifen nennen, gk2 bis gk5\n1 von 1 Punkten "
     "nicht transformiert\n",
     1},
    {"Version",
     "",
     nullptr,
     {"--version"},
     "tolvex 3.0.0\n",
     "",
     0},
};

class TranscriptTest : public ::testing::TestWithParam<Transcript> {};

TEST_P(TranscriptTest, OutputErrorsAndStatusAreExactly) {
    const Transcript &transcript = GetParam();
    ScratchDirectory directory;
    writeFileBytes(directory.file("in.txt"), transcript.input);
    if (transcript.secondInput) writeFileBytes(directory.file("in2.txt"), transcript.secondInput);
    ProgramCall call{transcript.arguments, directory.file(""), "/dev/null", transcript.environment};
    if (transcript.fromStandardInput) call.inputFile = directory.file("in.txt");
    const ProgramRun run = runTolvex(call);

    const auto &arguments = transcript.arguments;
    const auto output = std::find(arguments.begin(), arguments.end(), "-o");
    const bool toFile = output != arguments.end() && output + 1 != arguments.end() &&
                        output[1] == "out.txt" && transcript.status == 0;
    if (toFile) {
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(readFileBytes(directory.file("out.txt")), transcript.out);
    } else {
        EXPECT_EQ(run.out, transcript.out);
    }
    EXPECT_EQ(run.err, transcript.err);
    EXPECT_EQ(run.status, transcript.status);
    // A refused output file must leave the input as it was.
    EXPECT_EQ(readFileBytes(directory.file("in.txt")), transcript.input);
}

INSTANTIATE_TEST_SUITE_P(Cli, TranscriptTest, ::testing::ValuesIn(transcripts),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CliHelp, ListsEverySystemAndTheAxisOrder) {
    ScratchDirectory directory;
    const ProgramRun run = runTolvex({{"--help"}, directory.file("")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("Usage: tolvex --from SYSTEM --to SYSTEM", 0), 0u);
    for (const char *needle : {"EPSG:31466", "EPSG:31469", "EPSG:5676", "EPSG:5679", "EPSG:25832",
                               "EPSG:25833", "EPSG:4647", "EPSG:5650", "EPSG:4314", "EPSG:4258",
                               "EPSG:4326", "easting (or longitude) first", "Examples:"}) {
        EXPECT_NE(run.out.find(needle), std::string::npos) << needle;
    }
}

}  // namespace
}  // namespace tolvex::testing

namespace tolvex::testing {
namespace {

// The grid beside the program comes after --grid and TOLVEX_GRID and before
// the system's copy: a copy of the program with a broken grid beside it
// shows which file it took.
TEST(CliGridLookup, BesideTheProgramAfterOptionAndEnvironment) {
    ScratchDirectory directory;
    const std::string program = directory.file("tolvex");
    std::filesystem::copy_file(TOLVEX_PROGRAM, program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    writeFileBytes(directory.file("BeTA2007.gsb"), "not a grid");
    writeFileBytes(directory.file("in.txt"), "3544876.512 5712345.120\n");
    const std::string expected = "544784.9752 5710499.6458\n";

    const ProgramRun beside = runOurProgram(program, {{"-f", "gk3", "-t", "utm32", "in.txt"},
                                                   directory.file("")});
    EXPECT_EQ(beside.status, 1);
    EXPECT_EQ(beside.out, "");
    EXPECT_EQ(beside.err.rfind("tolvex: cannot load the grid " + directory.file("BeTA2007.gsb") +
                                   ": ",
                               0),
              0u)
        << beside.err;

    const ProgramRun option = runOurProgram(
        program, {{"-f", "gk3", "-t", "utm32", "--grid", "/usr/share/proj/BETA2007.gsb", "in.txt"},
                  directory.file("")});
    EXPECT_EQ(option.out, expected);
    const ProgramRun environment =
        runOurProgram(program, {{"-f", "gk3", "-t", "utm32", "in.txt"}, directory.file(""),
                             "/dev/null", {"TOLVEX_GRID=/usr/share/proj/BETA2007.gsb"}});
    EXPECT_EQ(environment.out, expected);
    EXPECT_EQ(environment.status, 0);
}

}  // namespace
}  // namespace tolvex::testing
