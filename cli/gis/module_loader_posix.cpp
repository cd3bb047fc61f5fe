// SPDX-License-Identifier: MIT
// The program's side of the GIS path: the module, with GDAL behind it, is
// loaded only now, from beside the program (the build tree) or from
// <libdir>/tolvex (an installed tree).
#include <dlfcn.h>

#include "gis/gis_run.h"
#include "platform/io.h"
#include "platform/program_directory.h"

namespace tolvex::cli::gis {

int convertGisFile(const Options &options, GridLoader loadGrid, QuasigeoidLoader loadQuasigeoid) {
    const std::string directory = programs::programDirectory();
    std::string reasons;
    for (const std::string relative : {"", TOLVEX_GIS_MODULE_INSTALLED_DIR}) {
        const std::string path = directory + relative + TOLVEX_GIS_MODULE;
        // Kept loaded until the process ends: GDAL does not expect to go.
        void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            reasons += std::string("\n  ") + dlerror();
            continue;
        }
        const auto entry =
            reinterpret_cast<TolvexGisEntry>(dlsym(module, "tolvex_convert_gis_file"));
        if (entry) return entry(&options, loadGrid, loadQuasigeoid);
        reasons += "\n  " + path + ": no entry tolvex_convert_gis_file";
    }
    writeAll(standardError,
             "tolvex: this installation of tolvex has no GIS support: its GIS module cannot be "
             "loaded:" + reasons + "\n");
    return 1;
}

}  // namespace tolvex::cli::gis
