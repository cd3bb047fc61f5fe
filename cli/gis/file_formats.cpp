// SPDX-License-Identifier: MIT
#include "gis/file_formats.h"

#include <cctype>

namespace tolvex::cli::gis {

namespace {

struct Extension {
    const char *suffix;  // with its dot, lower case
    const char *format;  // GDAL's driver name
    bool severalLayers;  // one file holds several layers
};

constexpr Extension extensions[] = {
    {".gpkg", "GPKG", true},         {".shp", "ESRI Shapefile", false},
    {".geojson", "GeoJSON", false},  {".json", "GeoJSON", false},
    {".fgb", "FlatGeobuf", false},   {".dxf", "DXF", false},
    {".csv", "CSV", false},
};

constexpr std::string_view textExtension = ".csv";

std::string lowerExtension(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    std::string extension(path.substr(dot));
    for (char &c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

}  // namespace

std::string formatOfExtension(std::string_view path) {
    const std::string extension = lowerExtension(path);
    for (const Extension &entry : extensions)
        if (extension == entry.suffix) return entry.format;
    return {};
}

bool holdsOneLayer(std::string_view path) {
    const std::string extension = lowerExtension(path);
    for (const Extension &entry : extensions)
        if (extension == entry.suffix) return !entry.severalLayers;
    return false;
}

bool isGisRun(const std::vector<std::string> &files, const std::string &format) {
    if (!format.empty()) return true;
    for (const std::string &file : files)
        if (!formatOfExtension(file).empty() && lowerExtension(file) != textExtension) return true;
    return false;
}

}  // namespace tolvex::cli::gis
