// SPDX-License-Identifier: MIT
#include "fit/fit_command.h"

#include <charconv>
#include <cmath>
#include <map>
#include <vector>

#include "fit/fit_files.h"
#include "fit/fit_record.h"
#include "fit/pairs_file.h"
#include "fitting/fit_file.h"
#include "fitting/fit_texts.h"
#include "options.h"
#include "platform/io.h"

namespace tolvex::cli {

namespace {

// Runs the fit command from its arguments to an exit status. parseFitOptions() fills one
// FitOptions, and runFitCommand() follows it through reading the points, marking the excluded
// axes, fitting, saving and printing. Problems travel as text to complain(), and the first one
// ends the run. The status tells two kinds of failure apart: 2 for arguments or points that give
// no fit, 1 for a file that cannot be read or written.
constexpr int usageError = 2;
// Far more identical points than any fit has; a wrong file named in their
// place is refused before it fills the memory.
constexpr std::size_t largestPairsFile = 64u << 20;

// True means the axis is left out, so an entry without a suffix, which keeps both defaults, drops
// the whole point.
struct Exclusion {
    std::string id;
    bool x = true, y = true;
};

// A member whose option is absent keeps its default. An empty savePath means that nothing is
// saved; an empty input means that no file has been named yet, which is how parseFitOptions()
// notices a second one.
struct FitOptions {
    bool help = false;
    fitting::FitRequest request;
    std::vector<Exclusion> exclusions;
    std::string savePath;
    PairsRequest pairs;
    MessageLanguage language = MessageLanguage::english;
    std::string input;
};

// Standard error keeps messages out of a record that is redirected to a file. A failed write is
// ignored, since the callers return a failure status anyway.
void complain(const std::string &text) { writeAll(standardError, "tolvex fit: " + text + "\n"); }

// "1003", "1003:y", several separated by commas.
void addExclusions(const std::string &text, std::vector<Exclusion> &exclusions) {
    std::size_t begin = 0;
    // With "1003,1004:y" the first pass cuts at 4 and keeps both axes of 1003; the second finds no
    // further comma, cuts at the length 11 and leaves out only y of 1004; begin is then 12 and the
    // loop ends. The test is <= so that a trailing comma gives an empty last ID, which is looked
    // up like the others instead of being dropped silently.
    while (begin <= text.size()) {
        const std::size_t comma = std::min(text.find(',', begin), text.size());
        std::string entry = text.substr(begin, comma - begin);
        Exclusion exclusion;
        // The length test keeps at least one character of ID before the suffix: ":x" alone stays
        // an ID.
        if (entry.size() > 2 && (entry.ends_with(":x") || entry.ends_with(":y"))) {
            exclusion.x = entry.back() == 'x';
            exclusion.y = entry.back() == 'y';
            entry.resize(entry.size() - 2);
        }
        exclusion.id = entry;
        exclusions.push_back(exclusion);
        begin = comma + 1;
    }
}

// Returns an empty string when the arguments can be used, else the message for complain(). Options
// and the file may come in any order; a repeated option overwrites the earlier value, except
// --exclude, which adds to the list.
std::string parseFitOptions(int argc, const char *const *argv, FitOptions &options) {
    bool filesOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A lone "-" is standard input, not an option, and after "--" even a name that begins with
        // a dash is taken as the file.
        if (filesOnly || argument == "-" || argument.empty() || argument[0] != '-') {
            if (!options.input.empty()) return "one file of identical points, not two";
            options.input = argument;
            continue;
        }
        if (argument == "--") {
            filesOnly = true;
            continue;
        }
        std::string name = argument, value;
        bool inlineValue = false;
        // Only long options split at '=', and at the first one, so "--save=a=b.json" saves to
        // "a=b.json". Short options take their value from the next argument.
        if (argument.rfind("--", 0) == 0 && argument.find('=') != std::string::npos) {
            name = argument.substr(0, argument.find('='));
            value = argument.substr(argument.find('=') + 1);
            inlineValue = true;
        }
        // Without '=' the next argument is consumed as it stands, even if it begins with a dash;
        // the ++i keeps the loop from reading it again. False means that the arguments have run
        // out, and `out` is then unchanged.
        auto takeValue = [&](std::string &out) {
            if (inlineValue) {
                out = value;
                return true;
            }
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        // Help returns at once, so neither the missing file nor later arguments are complained
        // about; a mistake before it is still reported. Switches test !inlineValue so that
        // "--robust=1" ends as an unknown option.
        if ((name == "-h" || name == "--help") && !inlineValue) {
            options.help = true;
            return {};
        } else if (name == "--model" || name == "-m") {
            // A missing value and an unknown name both become nullopt and share one message.
            const std::optional<fitting::FitModel> model =
                takeValue(text) ? fitting::modelNamed(text) : std::nullopt;
            if (!model) return "--model takes similarity or affine";
            options.request.model = *model;
        } else if (name == "--robust" && !inlineValue) {
            options.request.robust = true;
        } else if (name == "--exclude") {
            if (!takeValue(text) || text.empty())
                return "--exclude takes point IDs, as 1003 or 1003:y, separated by commas";
            addExclusions(text, options.exclusions);
        } else if (name == "--flag-threshold") {
            double threshold = 0.0;
            const bool read = takeValue(text);
            // The number always has a decimal point, whatever the locale. A missing value leaves
            // `text` empty, which from_chars() reports as an error too.
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(),
                                                      threshold, std::chars_format::general);
            // The end must be reached, so "3,5" is refused at its comma instead of being read as
            // 3. Written as !(threshold > 0.0), the test also refuses a NaN, and isfinite()
            // refuses "inf", which from_chars() accepts.
            if (!read || error != std::errc{} || end != text.data() + text.size() ||
                !(threshold > 0.0) || !std::isfinite(threshold))
                return "--flag-threshold takes a positive number";
            options.request.flagThreshold = threshold;
        } else if (name == "--save") {
            if (!takeValue(options.savePath) || options.savePath.empty())
                return "--save needs a file name";
        } else if (name == "-d" || name == "--delimiter") {
            if (!takeValue(text) || !parseDelimiter(text, options.pairs.delimiter))
                return name + " takes ';', ',', tab or space";
        } else if (name == "--decimal-comma" && !inlineValue) {
            options.pairs.decimalComma = true;
        } else if (name == "--header" && !inlineValue) {
            options.pairs.header = true;
        } else if (name == "--lang") {
            if (!takeValue(text) || (text != "en" && text != "de")) return "--lang takes en or de";
            options.language = text == "de" ? MessageLanguage::german : MessageLanguage::english;
        } else {
            return "unknown option " + argument;
        }
    }
    if (options.input.empty()) return "the file of identical points (id x y X Y) is needed";
    // Checked after the loop because the two options may come in either order.
    if (options.pairs.decimalComma && options.pairs.delimiter == ',')
        return "--decimal-comma cannot go with the separator ','";
    return {};
}

}  // namespace

// parseFitOptions() sets the model and the threshold only when their options appear, so the
// defaults named here must be kept in step with FitRequest, and the options with the parser.
std::string fitUsageText() {
    return "Usage: tolvex fit [--model similarity|affine] [options] PAIRS\n"
           "\n"
           "Fits a local transformation on identical points and prints its record: the\n"
           "parameters with their standard deviations, scale in ppm, rotation in gon, the\n"
           "residuals of every point (computed minus target), s0 and the rmse, and the\n"
           "transformation as a PROJ string.  PAIRS holds lines 'id x y X Y': the point's\n"
           "ID, its coordinates in the source and in the target, in this order (a file name,\n"
           "or - for standard input); blank lines and comments (#) are skipped.\n"
           "\n"
           "  similarity  X = a x - b y + tx,  Y = b x + a y + ty   (3 points at least)\n"
           "  affine      X = a x + b y + tx,  Y = c x + d y + ty   (4 points at least)\n"
           "\n"
           "Options:\n"
           "  -m, --model M          similarity (Helmert, 4 parameters; the default) or\n"
           "                         affine (6 parameters)\n"
           "      --robust           search for gross errors first (the Danish method) and\n"
           "                         fit without the points it rejects\n"
           "      --exclude IDS      leave points out of the fit, or one axis of a point\n"
           "                         (1003:x, 1003:y); IDs separated by commas, repeatable.\n"
           "                         Their residuals are still shown\n"
           "      --flag-threshold T mark points whose normalised residual exceeds T\n"
           "                         (default 3)\n"
           "      --save FIT.json    keep the fit, for tolvex --fit FIT.json FILE...\n"
           "  -d, --delimiter D      separator: ';' ',' tab or space (default: found)\n"
           "      --decimal-comma    numbers with a decimal comma (default: found)\n"
           "      --header           the first line is a header (default: found)\n"
           "      --lang en|de       language of the record and the messages\n"
           "  -h, --help             this text\n"
           "\n"
           "Exit status: 0 the fit is made, 2 a wrong command line or points that give no\n"
           "fit, 1 a file that cannot be read or written.\n"
           "\n"
           "Examples:\n"
           "  tolvex fit --model similarity passpunkte.txt\n"
           "  tolvex fit --robust --save fit.json --lang de passpunkte.csv\n"
           "  tolvex --fit fit.json --distribute idw neupunkte.txt > neupunkte_gk.txt\n";
}

// Nothing is written to standard output before the fit is made and, if asked for, saved; only the
// help text comes earlier.
int runFitCommand(int argc, const char *const *argv) {
    FitOptions options;
    const std::string error = parseFitOptions(argc, argv, options);
    if (!error.empty()) {
        complain(error + "\nTry 'tolvex fit --help'.");
        return usageError;
    }
    if (options.help) return writeAll(standardOutput, fitUsageText()) ? 0 : 1;

    std::string text, problem;
    if (!readWholeFile(options.input, largestPairsFile, text, problem)) {
        complain(problem);
        return 1;
    }
    const std::string name = options.input == "-" ? "(standard input)" : options.input;
    PairsFile pairs;
    if (!readPairs(text, name, options.pairs, options.language, pairs, problem)) {
        complain(problem);
        return usageError;
    }
    // Maps each ID to its index in pairs.points; emplace() keeps the first index if an ID comes
    // again.
    std::map<std::string, std::size_t, std::less<>> byId;
    for (std::size_t i = 0; i < pairs.points.size(); ++i) byId.emplace(pairs.points[i].id, i);
    for (const Exclusion &exclusion : options.exclusions) {
        const auto found = byId.find(exclusion.id);
        // An ID that matches no point stops the run, so that a typing mistake cannot leave a point
        // in the fit unnoticed.
        if (found == byId.end()) {
            complain(options.language == MessageLanguage::german
                         ? "--exclude: kein identischer Punkt hat die Punktnummer " + exclusion.id
                         : "--exclude: no identical point has the ID " + exclusion.id);
            return usageError;
        }
        fitting::IdenticalPoint &point = pairs.points[found->second];
        // Exclusions add up and never clear a flag: "1003:x" and a later "1003:y" together leave
        // out the whole point.
        point.excludedX = point.excludedX || exclusion.x;
        point.excludedY = point.excludedY || exclusion.y;
    }
    const fitting::FitOutcome outcome =
        fitting::fitLocalTransformation(pairs.points, options.request);
    if (!outcome.fit) {
        complain(name + ": " +
                 fitting::describeFailure(outcome.failure, options.request.model, pairs.points,
                                          options.language));
        return usageError;
    }
    // Saving comes before printing, so a failed save returns 1 with no record printed. If the
    // printing fails instead, the saved file stays.
    if (!options.savePath.empty() &&
        !writeWholeFile(options.savePath, fitting::fitFileText(*outcome.fit), problem)) {
        complain(problem);
        return 1;
    }
    return writeAll(standardOutput,
                    fitRecordText(*outcome.fit, options.language, pairs.decimalComma))
               ? 0
               : 1;
}

}  // namespace tolvex::cli
