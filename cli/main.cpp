// SPDX-License-Identifier: MIT
// tolvex: converts files of coordinates between Gauss-Krueger, UTM and
// geographic systems, or by a local fit on identical points, line by line,
// keeping everything but the coordinates; `tolvex fit` makes such a fit.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <thread>

#include "engine/grid.h"
#include "engine/grid_chain.h"
#include "engine/grid_fit.h"
#include "engine/messages.h"
#include "fit/fit_command.h"
#include "fit/fit_files.h"
#include "gis/gis_run.h"
#include "grid_lookup.h"
#include "gridfiles/grid_files.h"
#include "options.h"
#include "platform/file_exists.h"
#include "platform/io.h"
#include "platform/program_directory.h"
#include "platform/search_folders.h"
#include "run.h"
#include "texts.h"
#include "vgrid/vertical_grid.h"

using namespace tolvex;
using namespace tolvex::cli;

namespace {

constexpr int usageError = 2;

void complain(const std::string &text) { writeAll(standardError, "tolvex: " + text + "\n"); }

uint16_t mappedReferenceSystem(const CoordinateSystem &system) {
    return system.refSys == 10 ? 163 : system.refSys;
}

const char *const gridAdvice =
    "A datum shift between DHDN90 and ETRS89 needs the BeTA2007 grid: install the Debian\n"
    "package proj-data (it brings /usr/share/proj/BETA2007.gsb), or name the file with\n"
    "--grid PATH or the environment variable TOLVEX_GRID.";

// The name each grid goes by in the grid column and the summary: its file
// name, or its path as given where two grids share a file name.
std::vector<std::string> gridNames(const std::vector<std::string> &paths) {
    std::vector<std::string> names;
    for (const std::string &path : paths)
        names.push_back(std::filesystem::path(path).filename().string());
    for (std::size_t i = 0; i < names.size(); ++i)
        if (std::count(names.begin(), names.end(), names[i]) > 1) return paths;
    return names;
}

// The grids when the conversion needs them, as a chain; false after a message.
bool loadGrids(const Options &options, std::shared_ptr<const GridChain> &chain,
               std::vector<std::string> &names) {
    if (mappedReferenceSystem(options.conversion.source) ==
        mappedReferenceSystem(options.conversion.target))
        return true;
    const char *gridPath = std::getenv("TOLVEX_GRID_PATH");
    GridSearch search{programs::programDirectory(), programs::projUserDirectory(),
                      gridPath ? gridPath : "", programs::pathListSeparator(),
                      programs::fileExists, programs::hasFolder};
    const GridChoice choice = chooseGrids(options.gridPaths, std::getenv("TOLVEX_GRID"), search);
    if (choice.paths.empty()) {
        complain(std::string("no grid file found.\n") + gridAdvice);
        return false;
    }
    if (choice.paths.size() > GridChain::maxGrids) {
        // Appended, not "..." + std::to_string(): GCC 12 warns of an overlap
        // in that inlined copy (-Wrestrict) where there is none.
        std::string message = "more than ";
        message += std::to_string(GridChain::maxGrids);
        message += " grids";
        complain(message);
        return false;
    }
    std::vector<std::shared_ptr<const Grid>> grids;
    for (const std::string &path : choice.paths) {
        std::shared_ptr<const Grid> grid;
        std::string problem;
        const ErrorCode error = loadGridFile(path, grid, &problem);
        if (error != ErrorCode::none) {
            std::string reason = problem.empty()
                                     ? errorMessage(static_cast<uint16_t>(error), MessageLanguage::english)
                                     : problem;
            if (error == ErrorCode::cannotOpenFile && !programs::hasFolder(path))
                reason += "; a grid named without a folder is looked for in the current folder, "
                          "the folders of TOLVEX_GRID_PATH, beside this program, in PROJ's user "
                          "folder (~/.local/share/proj) and in /usr/share/proj";
            complain("cannot load the grid " + path + ": " + reason + ".\n" + gridAdvice);
            return false;
        }
        grids.push_back(std::move(grid));
    }
    chain = std::make_shared<const GridChain>(std::move(grids));
    // A grid for another datum loads like any other, and every point would
    // fail with a reason that names no grid: refused here, by name, before
    // any output is touched.
    if (const std::optional<GridMisfit> misfit =
            findGridMisfit(*chain, options.conversion.source, options.conversion.target)) {
        complain("the grid " + choice.paths[misfit->grid] + " does not fit " + misfit->shift +
                 ": " + misfit->reason);
        chain.reset();
        return false;
    }
    names = gridNames(choice.paths);
    return true;
}

const char *const geoidAdvice =
    "Heights between ETRS89 (+h) and DHHN2016 (+dhhn2016) need the German quasigeoid\n"
    "GCG2016 of the BKG (Bundesamt fuer Kartographie und Geodaesie), licensed CC BY 4.0:\n"
    "download it from the BKG's download pages (GCG2016, as text), or take PROJ-data's\n"
    "copy de_bkg_gcg2016.tif, and name it with --geoid FILE or the environment variable\n"
    "TOLVEX_GEOID, or put it into a grid folder (TOLVEX_GRID_PATH, beside this program,\n"
    "~/.local/share/proj, /usr/share/proj).";

// The quasigeoid when the conversion's heights need it; false after a message.
bool loadQuasigeoid(const Options &options, std::shared_ptr<const VerticalGrid> &quasigeoid) {
    if (!options.layout.heights) return true;
    const char *gridPath = std::getenv("TOLVEX_GRID_PATH");
    GridSearch search{programs::programDirectory(), programs::projUserDirectory(),
                      gridPath ? gridPath : "", programs::pathListSeparator(),
                      programs::fileExists, programs::hasFolder};
    std::string path = options.geoidPath;
    if (path.empty()) {
        const char *environment = std::getenv("TOLVEX_GEOID");
        if (environment && *environment) path = environment;
    }
    if (path.empty()) {
        for (const char *name : {"de_bkg_gcg2016.tif", "GCG2016.tif", "GCG2016.gtx", "GCG2016.txt"}) {
            const std::string found = findGridFile(name, search);
            if (programs::fileExists(found)) {
                path = found;
                break;
            }
        }
    }
    if (path.empty()) {
        complain(std::string("no quasigeoid found.\n") + geoidAdvice);
        return false;
    }
    std::string problem;
    const ErrorCode error = loadQuasigeoidFile(findGridFile(path, search), quasigeoid, problem);
    if (error != ErrorCode::none) {
        complain("cannot load the quasigeoid " + path + ": " + problem + ".\n" + geoidAdvice);
        return false;
    }
    return true;
}

// Each input's output in `directory`, under the input's own name; false
// after a message when the folder is none, or when an output would be an
// input or two inputs would write one file.
bool assignOutputFiles(const std::string &directory, std::vector<InputFile> &inputs,
                       const std::vector<OpenedFile> &facts) {
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error)) {
        complain("--output-dir " + directory + " is not a folder");
        return false;
    }
    for (InputFile &input : inputs) {
        input.outputPath =
            (std::filesystem::path(directory) / std::filesystem::path(input.path).filename())
                .string();
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (facts[i].regular && isSameFile(input.outputPath, facts[i])) {
                complain("the output " + input.outputPath + " is the input " + inputs[i].name +
                         "; it would be overwritten before it is read");
                return false;
            }
            if (&inputs[i] != &input && inputs[i].outputPath == input.outputPath) {
                complain(inputs[i].name + " and " + input.name + " would both be written to " +
                         input.outputPath);
                return false;
            }
        }
    }
    return true;
}

int convert(const Options &options) {
    // Every input is looked at first, none held open: a run over more files
    // than the process may open at once converts them all, each opened in
    // its turn.
    std::vector<InputFile> inputs;
    std::vector<OpenedFile> facts;
    const std::vector<std::string> names =
        options.files.empty() ? std::vector<std::string>{"-"} : options.files;
    bool allFiles = true;
    int status = 0;
    for (const std::string &name : names) {
        OpenedFile file;
        if (name == "-") {
            file = describe(standardInput);
        } else if (!examine(name, file)) {
            complain("cannot open " + name + ": " + file.error);
            status = 1;
            continue;
        }
        allFiles = allFiles && file.regular;
        inputs.push_back({name == "-" ? "(standard input)" : name, name == "-" ? "" : name,
                          file.size});
        facts.push_back(file);
    }
    if (status != 0) return status;
    if (!options.outputDirectory.empty() && !assignOutputFiles(options.outputDirectory, inputs, facts))
        return usageError;
    // An output that is also an input would be overwritten before it is
    // read, or, appended to, be read again without end.
    const bool toStandardOutput = options.outputPath.empty() || options.outputPath == "-";
    const OpenedFile standardOutputFacts = describe(standardOutput);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (toStandardOutput && isSameFile(standardOutputFacts, facts[i])) {
            complain("standard output is the input " + inputs[i].name +
                     "; it would read its own output without end");
            return usageError;
        }
        if (!toStandardOutput && facts[i].regular && isSameFile(options.outputPath, facts[i])) {
            complain("the output " + options.outputPath + " is also an input; it would be "
                     "overwritten before it is read");
            return usageError;
        }
    }
    // The grids before any output: a run that cannot start leaves an
    // existing output file as it was.
    std::shared_ptr<const GridChain> grids;
    std::vector<std::string> gridNamesOfRun;
    if (!loadGrids(options, grids, gridNamesOfRun)) return 1;
    std::shared_ptr<const VerticalGrid> quasigeoid;
    if (!loadQuasigeoid(options, quasigeoid)) return 1;

    RunSettings settings;
    settings.conversion = options.conversion;
    settings.conversion.quasigeoid = quasigeoid;
    // The fit, like the grids, before any output: a damaged fit file ends
    // the run with nothing written.
    if (!options.fitPath.empty()) {
        fitting::LocalFit fit;
        std::string problem;
        if (!loadFitFile(options.fitPath, fit, problem)) {
            complain(problem);
            return 1;
        }
        settings.conversion.fit =
            std::make_shared<const fitting::FittedTransformation>(std::move(fit.transformation));
    }
    settings.conversion.gridNames = gridNamesOfRun;
    settings.layout = options.layout;
    settings.threads = options.threads != 0 ? options.threads
                                            : std::max(1u, std::thread::hardware_concurrency());
    settings.strict = options.strict;
    settings.progress = !options.quiet && allFiles && isTerminal(standardError);
    settings.sayReading = !options.quiet;
    settings.chunkBytes = options.chunkBytes;
    const RunResult result = runConversion(
        inputs, toStandardOutput ? std::string() : options.outputPath, settings, grids);
    if (result.status != 0) return result.status;
    if (!result.pointsByGrid.empty())
        writeAll(standardError,
                 gridSummaryText(options.conversion.language, gridNamesOfRun,
                                 result.pointsByGrid) +
                     "\n");
    if (result.failed != 0) {
        writeAll(standardError,
                 summaryText(options.conversion.language, result.failed, result.points) + "\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    prepareStandardStreams();
    try {
        if (argc > 1 && std::string(argv[1]) == "fit") return runFitCommand(argc - 1, argv + 1);
        Options options;
        const std::string error = parseOptions(argc, argv, options);
        if (!error.empty()) {
            complain(error + "\nTry 'tolvex --help'.");
            return usageError;
        }
        switch (options.action) {
        case Options::Action::help:
            return writeAll(standardOutput, usageText()) ? 0 : 1;
        case Options::Action::version:
            return writeAll(standardOutput, "tolvex " TOLVEX_VERSION "\n") ? 0 : 1;
        case Options::Action::convert:
            break;
        }
        if (gis::isGisRun(options.files, options.format))
            return gis::convertGisFile(options, loadGrids, loadQuasigeoid);
        return convert(options);
    } catch (const std::exception &error) {
        complain(error.what());
        return 1;
    }
}
