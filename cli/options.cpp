// SPDX-License-Identifier: MIT
#include "options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "engine/system_names.h"
#include "gis/file_formats.h"

namespace tolvex::cli {

namespace {

// Reads a whole number in decimal and checks it against low and high, both allowed. from_chars
// into an unsigned takes no sign, no blank and no prefix, so "-1", "+4" and " 4" are refused.
// `value` changes only on success, so a caller's default survives a bad text.
bool parseCount(const std::string &text, unsigned low, unsigned high, unsigned &value) {
    unsigned parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // An empty text or one too large for unsigned sets the error. Trailing characters show as an
    // early end: "12x" parses 12 but stops at the x and is refused.
    if (error != std::errc{} || end != text.data() + text.size() || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

// Puts the whole table of systems under the error. The table ends each row with a newline, so the
// trailing ones are stripped to make this end like the other messages parseOptions returns.
std::string unknownSystemText(const std::string &name) {
    std::string text = "unknown system \"" + name + "\"; the systems are:\n" + systemTableText();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Splits "X,Y" or "X,Y,H" at its commas and sorts each part into a number or a header name. Commas
// are counted before anything is changed, but a later failure leaves `columns` and `height` partly
// filled, so the caller must give up on false, as parseOptions does.
bool parseColumns(const std::string &text, std::vector<ColumnName> &columns,
                  std::optional<ColumnName> &height) {
    // At least one comma is needed, since a single column cannot name a point. For "2,3,4" this is
    // position 1 and `third` is 3, so the middle part starts at 2 and is 3 - 1 - 1 = 1 character
    // long.
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) return false;
    // A third column is the heights'.
    const std::size_t third = text.find(',', comma + 1);
    // A third comma would mean four columns, for which there is no meaning.
    if (third != std::string::npos && text.find(',', third + 1) != std::string::npos) return false;
    // Emptied first so that a repeated --columns replaces the earlier one, including a height
    // column that the new text no longer has.
    columns.clear();
    height.reset();
    std::vector<std::string> parts = {text.substr(0, comma),
                                      text.substr(comma + 1, third == std::string::npos
                                                                 ? std::string::npos
                                                                 : third - comma - 1)};
    if (third != std::string::npos) parts.push_back(text.substr(third + 1));
    for (const std::string &part : parts) {
        // Catches "2,", ",3" and "2,,4": a missing part must not become a header name of no
        // characters.
        if (part.empty()) return false;
        ColumnName column;
        unsigned number = 0;
        // A part made of digits alone is a position, anything else a name. So "2a" is looked for
        // in the header, while "0" is refused by the range from 1 instead of being tried as a
        // name; a header cell such as "2020" can be chosen by its position only.
        if (part.find_first_not_of("0123456789") == std::string::npos) {
            if (!parseCount(part, 1, 1000000, number)) return false;
            column.number = number;
        } else {
            column.name = part;
        }
        columns.push_back(column);
    }
    // Header names are matched without regard to case: x and X are one column.
    auto same = [](const ColumnName &a, const ColumnName &b) {
        // Both the number and the name must agree. Two positions differ by number and two names by
        // text, and a position never equals a name. "2,Hochwert" is therefore accepted even if
        // Hochwert turns out to be the second column, which only the header can tell.
        return a.number == b.number && sameColumnName(a.name, b.name);
    };
    // The heights move out to their own variable, so `columns` holds exactly two entries, easting
    // and northing, whenever this function succeeds.
    if (columns.size() == 3) {
        height = columns[2];
        columns.pop_back();
        // The heights must have a column of their own: "2,3,3" is refused here, "2,2,4" by the
        // last comparison.
        if (same(*height, columns[0]) || same(*height, columns[1])) return false;
    }
    return !same(columns[0], columns[1]);
}

// "idw" or "idw:EXPONENT", the exponent a positive number.
bool parseDistribution(const std::string &text, fitting::Distribution &distribution) {
    // With start position 0, rfind can match only at the front, which makes it a prefix test.
    // "idwx" passes it too and is refused at the test for the colon.
    if (text.rfind("idw", 0) != 0) return false;
    // Used when the text is just "idw". The help text states this default as well, so the two must
    // change together.
    double exponent = 2.0;
    if (text.size() > 3) {
        if (text[3] != ':') return false;
        const char *begin = text.data() + 4, *end = text.data() + text.size();
        const auto [stop, error] =
            std::from_chars(begin, end, exponent, std::chars_format::general);
        // from_chars also reads "inf" and "nan", hence the test for a finite value; !(exponent >
        // 0.0) refuses NaN along with zero and negatives. "idw:" has no number and sets the error,
        // and "idw:1,5" stops at the comma, because the decimal point does not follow the locale.
        if (error != std::errc{} || stop != end || !(exponent > 0.0) || !std::isfinite(exponent))
            return false;
    }
    // Assigned only after every check, so a refused text leaves the earlier setting alone. "idw:3"
    // stores true and 3.0.
    distribution = {true, exponent};
    return true;
}

}  // namespace

// Takes the character itself or a word for it, since a tab or a blank is awkward to type in a
// shell; the two characters backslash and t count as a tab too. A single space does not select ' '
// but the special value blankRuns. Any other text returns false with `delimiter` unchanged.
bool parseDelimiter(const std::string &text, char &delimiter) {
    if (text == ";" || text == "semicolon") delimiter = ';';
    else if (text == "," || text == "comma") delimiter = ',';
    else if (text == "\t" || text == "\\t" || text == "tab") delimiter = '\t';
    else if (text == " " || text == "space" || text == "blank" || text == "whitespace")
        delimiter = blankRuns;
    else return false;
    return true;
}

// Builds the table from the lists of named systems and heights, so a new entry there shows up in
// the help and in the unknown-system error without a change here.
std::string systemTableText() {
    std::string text;
    for (const NamedSystem &entry : namedSystems()) {
        std::string line = "  ";
        line += entry.name;
        // resize pads a short line with blanks but also cuts a long one. With two blanks in front,
        // a name of up to seven characters keeps a gap before the codes, and one over eight loses
        // its end.
        line.resize(10, ' ');
        line += entry.epsgCodes;
        // The codes have the 22 characters from column 10 to 32, under the same rule: longer text
        // is cut, and 21 is the most that leaves a gap before the description.
        line.resize(32, ' ');
        line += entry.description;
        text += line + "\n";
    }
    text += "Height parts after an ETRS89 system's name (utm32+h, etrs89+dhhn2016):\n";
    for (const NamedHeight &entry : namedHeights()) {
        std::string line = "  ";
        line += entry.suffix;
        // Suffixes get a wider column than the names above: ten characters, nine of them with a
        // gap.
        line.resize(12, ' ');
        line += entry.description;
        // The EPSG spellings go on a second, indented line and are not padded, so they may be of
        // any length.
        text += line + "\n              " + entry.epsgSpellings + "\n";
    }
    return text;
}

// The help, put together on each call because the table of systems stands in the middle. The
// options and defaults in it are plain text that nothing checks against parseOptions, so a change
// to either needs the same change in the other.
std::string usageText() {
    // The compiler joins the neighbouring literals before either + is applied, so this is one
    // literal, then the table as a std::string, then one more literal. The table between them is
    // what makes the additions string additions.
    return "Usage: tolvex --from SYSTEM --to SYSTEM [options] [FILE...]\n"
           "       tolvex [--from SYSTEM] --to SYSTEM [options] GISFILE -o OUTPUT\n"
           "       tolvex --fit FIT.json [--distribute idw[:EXPONENT]] [options] [FILE...]\n"
           "       tolvex fit [--model similarity|affine] [options] PAIRS  (tolvex fit --help)\n"
           "\n"
           "Converts the coordinates in text files (or standard input) between Gauss-Krueger\n"
           "(DHDN90), UTM (ETRS89) and geographic coordinates, with the BeTA2007 datum\n"
           "shift, and writes every line again with only its coordinates replaced.\n"
           "Columns are easting (or longitude) first, whatever axis order an EPSG\n"
           "definition gives, unless header names or hemisphere letters say otherwise.\n"
           "\n"
           "Systems (a name, EPSG:n or n):\n" +
           systemTableText() +
           "\n"
           "Options:\n"
           "  -f, --from SYSTEM      system of the input\n"
           "  -t, --to SYSTEM        system of the output\n"
           "  -o, --output FILE      write FILE instead of standard output\n"
           "      --output-dir DIR   write each input to DIR under its own name\n"
           "  -d, --delimiter D      separator: ';' ',' tab or space (default: found in the\n"
           "                         first data line)\n"
           "  -c, --columns X,Y[,H]  easting and northing columns, and the heights' when\n"
           "                         heights are converted, by number from 1 or by\n"
           "                         header name (default: the columns the header names as\n"
           "                         Rechtswert/Hochwert, East/North, Lon/Lat and the like,\n"
           "                         else the first two numeric columns that hold a point\n"
           "                         of the input system; hemisphere letters N/S, E/W say\n"
           "                         which value is which)\n"
           "      --header           the first line (not blank, not #) is a header (default:\n"
           "                         when it holds names over a line of data)\n"
           "      --decimal-comma    numbers with a decimal comma (3544876,512), in and out\n"
           "                         (default: where the separator is not a comma and the\n"
           "                         coordinates carry one)\n"
           "      --packed           geographic numbers in packed DMS, D*10000+M*100+S\n"
           "                         (91855.44 is 9d18'55.44\"), in and out\n"
           "      --dms              geographic output as 9°18'55.44000\"\n"
           "                         (input DMS text is always understood)\n"
           "  -p, --precision N      decimals of every number written (default: 4 for\n"
           "                         metres, 9 for degrees and factors, 5 for DMS seconds)\n"
           "      --grid FILE        a grid file: NTv2 (.gsb) or PROJ's GeoTIFF (.tif).\n"
           "                         Given several times, a chain: each point takes the\n"
           "                         first grid that covers it (a state's grid, then\n"
           "                         BeTA2007).  Otherwise $TOLVEX_GRID (a list, separated\n"
           "                         as PATH is), then BeTA2007.gsb beside this program,\n"
           "                         then /usr/share/proj/BETA2007.gsb (package proj-data).\n"
           "                         A bare file name not in the current folder is looked\n"
           "                         for in the folders of $TOLVEX_GRID_PATH, beside this\n"
           "                         program, in PROJ's user folder (~/.local/share/proj)\n"
           "                         and in /usr/share/proj\n"
           "      --geoid FILE       the quasigeoid GCG2016 for heights between +h and\n"
           "                         +dhhn2016: PROJ's GeoTIFF (de_bkg_gcg2016.tif), GTX or\n"
           "                         BKG's text (GCG2016.txt).  Otherwise $TOLVEX_GEOID,\n"
           "                         then de_bkg_gcg2016.tif or GCG2016.tif, .gtx, .txt in\n"
           "                         the grid folders above\n"
           "      --grid-column      append to each point's line the grid that shifted it\n"
           "                         (* failed, - none needed); standard error gets the\n"
           "                         points per grid (text files only: a GIS run prints\n"
           "                         them whenever the chain has several grids)\n"
           "      --factors          append to each point's line the meridian convergence\n"
           "                         (degrees, the bearing of grid north clockwise from\n"
           "                         true north) and the point scale factor of the target\n"
           "                         projection, 9 decimals unless -p says (* * failed;\n"
           "                         the header gets convergence and scale; text files\n"
           "                         with a Gauss-Krueger or UTM target only)\n"
           "      --fit FIT.json     transform by a local fit (tolvex fit --save) instead of\n"
           "                         --from and --to: the first two neighbouring numbers in\n"
           "                         its area are x and y (or --columns); points beyond ten\n"
           "                         times its identical points' reach fail\n"
           "      --distribute idw[:EXPONENT]  with --fit, distribute the identical points'\n"
           "                         residuals by inverse distance weighting (exponent 2\n"
           "                         unless given), so that they land on their targets\n"
           "      --strict           stop at the first line that cannot be converted\n"
           "  -j, --threads N        worker threads (default: all cores)\n"
           "      --lang en|de       language of the messages about lines\n"
           "  -q, --quiet            no progress bar, and no line saying how a file is read\n"
           "  -h, --help             this text\n"
           "  -V, --version          the version\n"
           "\n"
           "GIS files (GeoPackage .gpkg, Shapefile .shp, GeoJSON .geojson .json, FlatGeobuf\n"
           ".fgb, DXF .dxf; CSV with WKT geometries through --format CSV) are converted\n"
           "through GDAL, every layer, into a new file in the format of -o's extension.\n"
           "Each layer's CRS names its system unless --from does; --to names one zone or\n"
           "strip.  A feature with a point that fails keeps its attributes and gets an\n"
           "empty geometry, and standard error gets FILE:LAYER:FID: reason.\n"
           "      --format NAME      GDAL's format of a file whose extension does not tell\n"
           "      --oo NAME=VALUE    open option of the input (repeatable)\n"
           "      --lco NAME=VALUE   layer-creation option of the output (repeatable)\n"
           "      --dsco NAME=VALUE  dataset-creation option of the output (repeatable)\n"
           "      --nln NAME         name of the output layer (an input of one layer)\n"
           "      --overwrite        replace an existing output file (an input never),\n"
           "                         once the new one is written whole\n"
           "\n"
           "What the first lines of a file showed beyond the options (a decimal comma, a\n"
           "header, columns by names or letters) is said once on standard error:\n"
           "\"in.txt: read as: separator ';', decimal comma, header in line 1, columns 2,3\"\n"
           "(with heights the heights' column third: columns 2,3,4).\n"
           "Blank lines, comment lines (#) and all other columns are copied byte for byte.\n"
           "Heights: with height parts on both sides (etrs89+h to utm32+dhhn2016) the\n"
           "height column (the field after the coordinates, or --columns X,Y,H) becomes\n"
           "H = h - zeta through the quasigeoid, written with the decimals of metres;\n"
           "without height parts on either side it is copied unchanged.  Heights on\n"
           "DHDN90 (DHHN92) are refused: no official model leads to them from here.\n"
           "A point that fails keeps its line with * for its coordinates, and standard\n"
           "error gets FILE:LINE: reason. Exit status: 0 all points converted, 1 some\n"
           "not (or an error), 2 a wrong command line.\n"
           "\n"
           "Examples:\n"
           "  tolvex --from gk --to utm32 punkte.csv > punkte_utm.csv\n"
           "  tolvex -f EPSG:31467 -t EPSG:25832 --header -c Rechtswert,Hochwert lage.txt\n"
           "  tolvex -f etrs89 -t gk3 stations.txt\n"
           "  tolvex -f gk4 -t etrs89 --dms -o marks.txt marks_gk.txt\n"
           "  tolvex -f gk3 -t utm32 --grid BWTA2017.gsb --grid BETA2007.gsb punkte.txt\n"
           "  tolvex -f etrs89+h -t utm32+dhhn2016 --geoid de_bkg_gcg2016.tif gnss.txt\n"
           "  tolvex -t utm32 parcels.gpkg -o parcels_utm.gpkg\n"
           "  tolvex -f gk -t utm32 --format CSV points_wkt.csv -o points_utm.csv\n";
}

// Reads the command line into `options` and returns an empty string on success, else the message
// to show; after an error `options` is partly filled. The loop checks each option by itself. Rules
// between options wait until after it, because options may come in any order.
std::string parseOptions(int argc, const char *const *argv, Options &options) {
    // These record what was given. The systems in `options` have no such mark, and a precision of
    // 0 is a valid wish, so neither value can tell "not given" by itself.
    bool haveFrom = false, haveTo = false, havePrecision = false, filesOnly = false;
    unsigned precision = 0;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // A lone "-" and an empty argument count as files, not options. The test for empty comes
        // before argument[0] looks at the first character.
        if (filesOnly || argument == "-" || argument.empty() || argument[0] != '-') {
            options.files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            // From here on every argument is a file, which allows names that begin with a dash:
            // "-- -q" reads a file called -q.
            filesOnly = true;
            continue;
        }
        // --name=value, --name value, -x value
        std::string name = argument, value;
        // Needed beside `value` because an attached value may be empty: "--output=" must be
        // refused as empty and not swallow the next argument.
        bool inlineValue = false;
        if (argument.rfind("--", 0) == 0) {
            // The first equals sign splits name from value, and later ones belong to the value:
            // "--lco=NAME=VALUE" gives "--lco" and "NAME=VALUE".
            const std::size_t equals = argument.find('=');
            if (equals != std::string::npos) {
                name = argument.substr(0, equals);
                value = argument.substr(equals + 1);
                inlineValue = true;
            }
        } else if (argument.size() > 2 && std::strchr("ftodcpj", argument[1]) != nullptr) {
            // -j2, -p6: a short option with its value attached.
            name = argument.substr(0, 2);
            // "-j2" becomes "-j" and "2". Only the letters listed in the condition take an
            // attached value, so a new short option with a value must be added there; bundled
            // flags such as "-qh" are not split and end as unknown.
            value = argument.substr(2);
            inlineValue = true;
        }
        // Fetches the value of the current option: the attached one if there is one, else the next
        // argument. It fails only at the end of the command line, and it does not look at what it
        // takes, so "-o -q" names the output file "-q".
        auto takeValue = [&](std::string &out) {
            if (inlineValue) {
                out = value;
                return true;
            }
            if (i + 1 >= argc) return false;
            // Moves the loop's own index, so the value is not read again as a file or an option.
            // Calling this twice for one option would take two arguments.
            out = argv[++i];
            return true;
        };
        // For options without a value. With one attached, as in "--header=yes", the branch does
        // not match and the chain runs on to the unknown-option error.
        auto flag = [&]() { return !inlineValue; };

        std::string text;
        if (name == "-h" || name == "--help") {
            // Returns at once, so help works without --from and --to and later arguments are not
            // looked at. An error in an earlier argument still wins.
            options.action = Options::Action::help;
            return {};
        } else if (name == "-V" || name == "--version") {
            options.action = Options::Action::version;
            return {};
        } else if (name == "-f" || name == "--from" || name == "-t" || name == "--to") {
            if (!takeValue(text)) return name + " needs a system";
            const SystemLookup system = lookUpSystem(text);
            // A refusal brings its own reason, so it is tested before the missing plan, which
            // would answer with the whole table instead.
            if (!system.refusal.empty()) return system.refusal;
            if (!system.plan) return unknownSystemText(text);
            // One branch serves both sides. When a side is given twice the last one counts.
            const bool from = name == "-f" || name == "--from";
            (from ? options.conversion.source : options.conversion.target) = system.system;
            (from ? haveFrom : haveTo) = true;
        } else if (name == "-o" || name == "--output") {
            // An empty name is refused because an empty outputPath later means that --output was
            // not given.
            if (!takeValue(options.outputPath) || options.outputPath.empty())
                return name + " needs a file name";
        } else if (name == "--output-dir") {
            if (!takeValue(options.outputDirectory) || options.outputDirectory.empty())
                return name + " needs a folder";
        } else if (name == "-d" || name == "--delimiter") {
            if (!takeValue(text) || !parseDelimiter(text, options.layout.delimiter))
                return name + " takes ';', ',', tab or space";
        } else if (name == "-c" || name == "--columns") {
            if (!takeValue(text) ||
                !parseColumns(text, options.layout.columns, options.layout.heightColumn))
                return name + " takes two different columns, as 2,3 or as header names X,Y, "
                              "and a third for the heights (2,3,4 or X,Y,H)";
        } else if (name == "--header" && flag()) {
            // Options that only set a switch may be repeated without effect.
            options.layout.header = true;
        } else if (name == "--decimal-comma" && flag()) {
            options.conversion.decimalComma = true;
        } else if (name == "--packed" && flag()) {
            options.conversion.packedDms = true;
        } else if (name == "--dms" && flag()) {
            options.conversion.angleOutput = AngleOutput::dmsText;
        } else if (name == "-p" || name == "--precision") {
            // 17 is the most decimals writeFixed allows. The longest result is then a sign, 309
            // whole digits, the separator and 17 decimals, 328 bytes, which fits its 400-byte
            // buffer; a higher limit must be checked against maxFixedLength.
            if (!takeValue(text) || !parseCount(text, 0, 17, precision))
                return name + " takes a number of decimals from 0 to 17";
            havePrecision = true;
        } else if (name == "--grid") {
            if (!takeValue(text) || text.empty()) return "--grid needs a file name";
            // Repeats are added, not replaced, and keep the order of the command line, which is
            // the order of the chain.
            options.gridPaths.push_back(text);
        } else if (name == "--geoid") {
            if (!takeValue(text) || text.empty()) return "--geoid needs a file name";
            options.geoidPath = text;
        } else if (name == "--grid-column" && flag()) {
            options.conversion.gridColumn = true;
        } else if (name == "--factors" && flag()) {
            options.conversion.factors = true;
        } else if (name == "--strict" && flag()) {
            options.strict = true;
        } else if (name == "--chunk-bytes") {
            // For tests of the output's independence of the chunk size;
            // not shown in the help.
            unsigned bytes = 0;
            // 1u << 20 is the 1048576 in the message.
            if (!takeValue(text) || !parseCount(text, 1, 1u << 20, bytes))
                return "--chunk-bytes takes a number of bytes from 1 to 1048576";
            options.chunkBytes = bytes;
        } else if (name == "-j" || name == "--threads") {
            if (!takeValue(text) || !parseCount(text, 1, 1024, options.threads))
                return name + " takes a number of threads from 1 to 1024";
        } else if (name == "--lang") {
            if (!takeValue(text)) return "--lang takes en or de";
            if (text == "en") options.conversion.language = MessageLanguage::english;
            else if (text == "de") options.conversion.language = MessageLanguage::german;
            else return "--lang takes en or de";
        } else if ((name == "-q" || name == "--quiet") && flag()) {
            options.quiet = true;
        } else if (name == "--format") {
            if (!takeValue(options.format) || options.format.empty())
                return "--format needs the name of one of GDAL's formats";
        } else if (name == "--oo" || name == "--lco" || name == "--dsco") {
            // The name must not be empty, but the value may be: "NAME=" passes and "=VALUE" does
            // not. An empty text has no equals sign, so it fails the first test.
            if (!takeValue(text) || text.find('=') == std::string::npos || text[0] == '=')
                return name + " takes NAME=VALUE";
            (name == "--oo" ? options.openOptions
                            : name == "--lco" ? options.layerOptions : options.datasetOptions)
                .push_back(text);
        } else if (name == "--nln") {
            if (!takeValue(options.layerName) || options.layerName.empty())
                return "--nln needs a layer name";
        } else if (name == "--overwrite" && flag()) {
            options.overwrite = true;
        } else if (name == "--fit") {
            if (!takeValue(options.fitPath) || options.fitPath.empty())
                return "--fit needs a fit file (tolvex fit --save FIT.json)";
        } else if (name == "--distribute") {
            if (!takeValue(text) || !parseDistribution(text, options.conversion.distribution))
                return "--distribute takes idw or idw:EXPONENT, the exponent a positive number";
        } else {
            // Shows the argument as typed, with any attached value, so that "--quiet=1" is
            // recognisable in the message.
            return "unknown option " + argument;
        }
    }
    // A GIS layer's CRS may name the source system.
    const bool gisRun = gis::isGisRun(options.files, options.format);
    // Taken before the --fit branch sets haveFrom, so it tells whether the user really named a
    // source system.
    options.sourceGiven = haveFrom;
    // With a fit, the options that choose systems, grids or angle forms have no part to play and
    // are refused, not silently ignored.
    if (!options.fitPath.empty()) {
        if (haveFrom || haveTo) return "--fit takes the place of --from and --to";
        if (gisRun) return "--fit is for text files";
        if (options.conversion.factors || options.conversion.gridColumn || !options.gridPaths.empty())
            return "--fit transforms by its fit alone: no --grid, --grid-column or --factors";
        if (options.conversion.packedDms || options.conversion.angleOutput != AngleOutput::decimal)
            return "--fit transforms plain coordinates: no --dms or --packed";
        // Plain numbers in and out, of no strip: the fit's columns are no
        // easting and northing of any system.
        options.conversion.source = options.conversion.target = CoordinateSystem{2, 162, 3, true};
        haveFrom = haveTo = true;
    } else if (options.conversion.distribution.inverseDistance) {
        // Reached only without --fit: the residuals to distribute belong to a fit's identical
        // points.
        return "--distribute goes with --fit";
    }
    // A text run needs both systems, a GIS run only the target.
    if (!haveTo || (!haveFrom && !gisRun))
        return gisRun ? "--to is needed" : "both --from and --to are needed";
    const HeightStep heights = heightStep(options.conversion.source, options.conversion.target);
    // Without --from, possible here only in a GIS run, the source is not yet known, so a refusal
    // would rest on a value nobody gave. The message names the side without a height part:
    // etrs89+h to utm32 blames --to.
    if (heights == HeightStep::refused && haveFrom)
        return std::string("heights need a height part on both sides (+h or +dhhn2016, say "
                           "etrs89+h to utm32+dhhn2016); ") +
               (options.conversion.source.height == HeightSystem::none ? "--from" : "--to") +
               " has none.  Without height parts on either side a height column is copied "
               "unchanged";
    // True just for the two steps that change a height by the anomaly, one in each direction;
    // otherwise heights are not converted.
    options.layout.heights =
        heights == HeightStep::subtractAnomaly || heights == HeightStep::addAnomaly;
    // A height column that would not be converted is refused, so that nobody takes copied heights
    // for converted ones.
    if (options.layout.heightColumn && !options.layout.heights)
        return "a third column in --columns is the heights', for systems whose height parts "
               "differ (etrs89+h to utm32+dhhn2016, say)";
    if (gisRun && options.conversion.gridColumn)
        return "--grid-column is for text files; a GIS file's points per grid go to standard "
               "error when --grid names several grids";
    if (options.conversion.factors) {
        if (gisRun) return "--factors is for text files";
        // Tested after the loop because --factors may stand before --to.
        if (isGeographic(options.conversion.target))
            return "--factors needs a projected target (Gauss-Krueger or UTM): a geographic "
                   "one has no grid north and no scale";
    }
    if (!options.outputDirectory.empty()) {
        if (gisRun) return "--output-dir is for text files; a GIS file needs -o";
        if (!options.outputPath.empty()) return "--output and --output-dir exclude each other";
        // Each output takes its input's name, which standard input lacks, whether it is meant by
        // "-" or by giving no file.
        if (options.files.empty() ||
            std::find(options.files.begin(), options.files.end(), "-") != options.files.end())
            return "--output-dir needs input files by name";
    }
    // One character cannot do both jobs: "3,5" would be two fields or one number.
    if (options.conversion.decimalComma && options.layout.delimiter == ',')
        return "--decimal-comma cannot go with the separator ','";
    // Number 0 marks a column given by name, since positions start at 1. Names can be matched only
    // against a header line, and --columns may come before --header, hence the check here.
    for (const ColumnName &column : options.layout.columns)
        if (column.number == 0 && !options.layout.header)
            return "columns named by the header need --header";
    // --packed sets the output form only where --dms has not. Together, in either order, they read
    // packed numbers and write DMS text.
    if (options.conversion.packedDms && options.conversion.angleOutput == AngleOutput::decimal)
        options.conversion.angleOutput = AngleOutput::packed;
    // Without -p the defaults for each kind of number stay as they are.
    if (havePrecision) {
        // Seconds with more decimals would need more than the 64-bit
        // integers the angle is split in, and more than a double holds.
        if (precision > maxSecondDecimals && isGeographic(options.conversion.target) &&
            options.conversion.angleOutput != AngleOutput::decimal)
            return "--dms and --packed take a precision from 0 to " +
                   std::to_string(maxSecondDecimals) + " decimals of a second";
        // The cast cannot change the value, as parseCount kept it within 0 to 17.
        const int decimals = static_cast<int>(precision);
        // One -p sets the decimals of metres, degrees, seconds and factors alike, so it holds for
        // whichever kinds the run writes. With --factors, "-p 3" also cuts the scale factor to
        // three decimals.
        options.conversion.metreDecimals = options.conversion.degreeDecimals = decimals;
        options.conversion.secondDecimals = options.conversion.factorDecimals = decimals;
    }
    // The empty string is the sign of success, so no error above may return an empty message.
    return {};
}

}  // namespace tolvex::cli
