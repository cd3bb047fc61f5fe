// SPDX-License-Identifier: MIT
// Grid files by their content: an NTv2 file, or one of PROJ's GeoTIFF grids
// (lib/geotiff), whatever the file is called.  For the tool, the Python
// package and the tests; the shared library reads NTv2 files only and links
// against nothing but the platform.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frame/error_code.h"

namespace tolvex {

class Grid;
class VerticalGrid;

// Loads the grid file at `path`: a TIFF file (by its first four bytes) as a
// GeoTIFF grid, anything else as an NTv2 file.  Returns none with `grid`
// set, or with `grid` untouched cannotOpenFile (19), readError (20) or
// outOfMemory (18) as Grid::load() and readGeoTiffGrid() give them;
// `problem`, when given, receives the reason in English where there is
// more to say than the code's text (a GeoTIFF's), else is emptied.  A
// build without libtiff refuses every GeoTIFF grid with 20 and says so.
// Never throws.
ErrorCode loadGridFile(const std::string &path, std::shared_ptr<const Grid> &grid,
                       std::string *problem = nullptr);

// Loads the quasigeoid file at `path` by its content: a TIFF file as a
// GeoTIFF vertical grid, a file whose first bytes are text as BKG's text
// format, anything else as GTX (vgrid/vertical_formats.h).  Returns and
// `problem` as loadGridFile() does, the reason always given on failure.
// Never throws.
ErrorCode loadQuasigeoidFile(const std::string &path, std::shared_ptr<const VerticalGrid> &grid,
                             std::string &problem);

// The non-empty entries of `list`, split at `separator` (a search path,
// a list of grids).
std::vector<std::string> splitList(const std::string &list, char separator);

// Whether `bytes` (at least 4) open a TIFF or BigTIFF file, in either byte
// order.
bool isTiffSignature(const unsigned char *bytes);

}  // namespace tolvex
