// SPDX-License-Identifier: MIT
// The command line of tolvex.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "conversion.h"
#include "layout.h"

namespace tolvex::cli {

struct Options {
    enum class Action { convert, help, version } action = Action::convert;
    ConversionSettings conversion;
    LayoutRequest layout;
    std::vector<std::string> files;  // empty: standard input
    std::string outputPath;          // empty: standard output
    std::string outputDirectory;     // each input to its own file there
    std::vector<std::string> gridPaths;  // --grid, in the order given
    std::string geoidPath;               // --geoid, or empty
    unsigned threads = 0;  // 0: all cores
    std::size_t chunkBytes = 0;  // 0: the run's own choice; set by tests only
    bool strict = false;
    bool quiet = false;
    // GIS files (gis/): GDAL's name of the format, and options GDAL takes
    // when it opens the input and creates the output and its layers.
    bool sourceGiven = false;  // --from; a GIS layer's CRS may name it instead
    std::string format;
    std::vector<std::string> openOptions, datasetOptions, layerOptions;
    std::string layerName;  // --nln: the output layer's; empty: the input layer's
    bool overwrite = false;
    // A fitted local transformation (tolvex fit --save) in place of --from
    // and --to, with or without the residual distribution.
    std::string fitPath;
};

// Reads argv into `options`.  Returns an empty text, or the reason the
// command line is wrong (a usage error).
std::string parseOptions(int argc, const char *const *argv, Options &options);

// ';', ',', tab or space, as -d takes them.
bool parseDelimiter(const std::string &text, char &delimiter);

std::string usageText();
std::string systemTableText();

}  // namespace tolvex::cli
