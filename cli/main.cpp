// SPDX-License-Identifier: MIT
// tolvex: converts files of coordinates between Gauss-Krueger, UTM and
// geographic systems, line by line, keeping everything but the coordinates.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

#include "engine/grid.h"
#include "engine/messages.h"
#include "gis/gis_run.h"
#include "grid_lookup.h"
#include "options.h"
#include "platform/io.h"
#include "platform/program_directory.h"
#include "run.h"
#include "texts.h"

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

// The grid when the conversion needs one; false after a message.
bool loadGrid(const Options &options, std::shared_ptr<const Grid> &grid) {
    if (mappedReferenceSystem(options.conversion.source) ==
        mappedReferenceSystem(options.conversion.target))
        return true;
    const GridChoice choice =
        chooseGrid(options.gridPath, std::getenv("TOLVEX_GRID"), programs::programDirectory());
    if (choice.path.empty()) {
        complain(std::string("no grid file found.\n") + gridAdvice);
        return false;
    }
    const ErrorCode error = Grid::load(choice.path.c_str(), grid);
    if (error != ErrorCode::none) {
        complain("cannot load the grid " + choice.path + ": " +
                 errorMessage(static_cast<uint16_t>(error), MessageLanguage::english) + ".\n" +
                 gridAdvice);
        return false;
    }
    return true;
}

int convert(const Options &options) {
    std::vector<InputFile> inputs;
    std::vector<OpenedFile> opened;
    const std::vector<std::string> names =
        options.files.empty() ? std::vector<std::string>{"-"} : options.files;
    bool allFiles = true;
    int status = 0;
    for (const std::string &name : names) {
        OpenedFile file = name == "-" ? describe(standardInput) : openForReading(name);
        if (file.fd < 0) {
            complain("cannot open " + name + ": " + file.error);
            status = 1;
            continue;
        }
        allFiles = allFiles && file.regular;
        inputs.push_back({name == "-" ? "(standard input)" : name, file.fd, file.regular, file.size});
        opened.push_back(file);
    }
    // The grid before the output file: a run that cannot start leaves an
    // existing output file as it was.
    std::shared_ptr<const Grid> grid;
    if (status == 0 && !loadGrid(options, grid)) status = 1;
    int outputFd = standardOutput;
    if (status == 0 && !options.outputPath.empty()) {
        for (const OpenedFile &file : opened) {
            if (file.regular && isSameFile(options.outputPath, file)) {
                complain("the output " + options.outputPath + " is also an input; it would be "
                         "overwritten before it is read");
                status = usageError;
            }
        }
        if (status == 0) {
            const OpenedFile output = openForWriting(options.outputPath);
            if (output.fd < 0) {
                complain("cannot write " + options.outputPath + ": " + output.error);
                status = 1;
            }
            outputFd = output.fd;
        }
    }
    if (status != 0) {
        for (const OpenedFile &file : opened) closeFile(file.fd);
        return status;
    }

    RunSettings settings;
    settings.conversion = options.conversion;
    settings.layout = options.layout;
    settings.threads = options.threads != 0 ? options.threads
                                            : std::max(1u, std::thread::hardware_concurrency());
    settings.strict = options.strict;
    settings.progress = !options.quiet && allFiles && isTerminal(standardError);
    const RunResult result = runConversion(inputs, outputFd, settings, grid);
    for (const OpenedFile &file : opened) closeFile(file.fd);
    closeFile(outputFd);
    if (result.status != 0) return result.status;
    if (result.failed != 0) {
        writeAll(standardError,
                 summaryText(options.conversion.language, result.failed, result.points) + "\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    useBinaryStandardStreams();
    try {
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
            return gis::convertGisFile(options, loadGrid);
        return convert(options);
    } catch (const std::exception &error) {
        complain(error.what());
        return 1;
    }
}
