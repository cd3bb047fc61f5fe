// SPDX-License-Identifier: MIT
// Which files are GIS files and in which of GDAL's formats: told by the
// file's extension, or by the format the user names.  Free of GDAL, so that
// a build without it still knows a GIS file when it meets one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvex::cli::gis {

// GDAL's driver name for the extension of `path` (letter case ignored), or
// "" when it names no GIS format.  ".csv" names GDAL's CSV driver: a GIS
// run reads and writes it so, a text run takes it as a text file.
std::string formatOfExtension(std::string_view path);

// Whether the file `path` names holds one layer only: a GIS format other
// than GeoPackage, told by the extension.  (A directory, which GDAL fills
// with a file per layer, has none.)
bool holdsOneLayer(std::string_view path);

// Whether a command line with these input files and --format converts a GIS
// file: --format is given, or an input has a GIS extension other than .csv.
bool isGisRun(const std::vector<std::string> &files, const std::string &format);

}  // namespace tolvex::cli::gis
