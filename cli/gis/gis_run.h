// SPDX-License-Identifier: MIT
// Converting one GIS file into a new one: every layer, every feature, with
// only the coordinates of its geometries replaced.  With GDAL it lives in a
// module the program loads when it needs it; a build without GDAL says so
// when given a GIS file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gis/file_formats.h"
#include "options.h"

namespace tolvex {
class GridChain;
class VerticalGrid;
}

namespace tolvex::cli::gis {

// Loads the grids that options.conversion needs (none when both sides
// share a datum), in their order of priority, with the name each goes by in
// the count of points per grid; false after it told the user why it could
// not.
using GridLoader = bool (*)(const Options &options, std::shared_ptr<const GridChain> &grids,
                            std::vector<std::string> &names);
// Loads the quasigeoid as the text path finds it (--geoid, $TOLVEX_GEOID,
// the grid folders); false after it told the user why it could not.
using QuasigeoidLoader = bool (*)(const Options &options,
                                  std::shared_ptr<const VerticalGrid> &quasigeoid);

// Converts options.files[0] into options.outputPath.  Returns the exit
// status: 0 every feature converted, 1 some kept without geometry or an
// error, 2 a command line that cannot convert this GIS file (nor any, or
// an input without geometries).  Messages go to
// standard error.  In the program it loads the GIS module and calls the
// module's own convertGisFile through the entry below.
int convertGisFile(const Options &options, GridLoader loadGrid, QuasigeoidLoader loadQuasigeoid);

}  // namespace tolvex::cli::gis

// The GIS module's one export, as dlsym() finds it by this name.
extern "C" {
using TolvexGisEntry = int (*)(const tolvex::cli::Options *options,
                               tolvex::cli::gis::GridLoader loadGrid,
                               tolvex::cli::gis::QuasigeoidLoader loadQuasigeoid);
int tolvex_convert_gis_file(const tolvex::cli::Options *options,
                            tolvex::cli::gis::GridLoader loadGrid,
                            tolvex::cli::gis::QuasigeoidLoader loadQuasigeoid);
}
