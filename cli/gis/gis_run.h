// SPDX-License-Identifier: MIT
// Converting one GIS file into a new one: every layer, every feature, with
// only the coordinates of its geometries replaced.  Built with GDAL where
// it is found; a build without it says so when given a GIS file.
#pragma once

#include <memory>

#include "gis/file_formats.h"
#include "options.h"

namespace tolvex {
class Grid;
}

namespace tolvex::cli::gis {

// Loads the grid that options.conversion needs (none when both sides share
// a datum); false after it told the user why it could not.
using GridLoader = bool (*)(const Options &options, std::shared_ptr<const Grid> &grid);

// Converts options.files[0] into options.outputPath.  Returns the exit
// status: 0 every feature converted, 1 some kept without geometry or an
// error, 2 a command line that cannot convert GIS files.  Messages go to
// standard error.
int convertGisFile(const Options &options, GridLoader loadGrid);

}  // namespace tolvex::cli::gis
