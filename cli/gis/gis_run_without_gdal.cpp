// SPDX-License-Identifier: MIT
// The GIS path of a build without GDAL (the Windows and 32-bit builds).
#include "gis/gis_run.h"
#include "platform/io.h"

namespace tolvex::cli::gis {

int convertGisFile(const Options &, GridLoader, QuasigeoidLoader) {
    writeAll(standardError,
             "tolvex: this build of tolvex has no GIS support (built without GDAL)\n");
    return 1;
}

}  // namespace tolvex::cli::gis
