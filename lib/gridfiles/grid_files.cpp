// SPDX-License-Identifier: MIT
#include "gridfiles/grid_files.h"

#include <new>

#include "engine/grid.h"
#include "geotiff/geotiff_grid.h"
#include "ntv2/shift_grid.h"
#include "platform/read_only_file.h"

namespace tolvex {

namespace {

constexpr std::size_t signatureSize = 4;

}  // namespace

bool isTiffSignature(const unsigned char *b) {
    // "II" little-endian or "MM" big-endian, then 42 (TIFF) or 43 (BigTIFF)
    // in that order.
    const bool little = b[0] == 'I' && b[1] == 'I' && b[3] == 0 && (b[2] == 42 || b[2] == 43);
    const bool big = b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43);
    return little || big;
}

ErrorCode loadGridFile(const std::string &path, std::shared_ptr<const Grid> &grid,
                       std::string *problem) {
    std::string reason;
    ErrorCode error = ErrorCode::none;
    unsigned char signature[signatureSize] = {};
    bool tiff = false;
    {
        ReadOnlyFile file;
        tiff = file.open(path.c_str()) &&
               file.readAt(0, signature, signatureSize) == signatureSize &&
               isTiffSignature(signature);
    }
    if (!tiff) {
        error = Grid::load(path.c_str(), grid);
    } else {
        std::unique_ptr<const ShiftGrid> read;
        error = readGeoTiffGrid(path.c_str(), read, reason);
        if (error == ErrorCode::none) error = Grid::adopt(std::move(read), grid);
        if (!reason.empty()) reason = "GeoTIFF grid: " + reason;
    }
    if (problem) *problem = error == ErrorCode::none ? std::string() : reason;
    return error;
}

}  // namespace tolvex
