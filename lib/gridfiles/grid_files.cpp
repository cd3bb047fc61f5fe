// SPDX-License-Identifier: MIT
#include "gridfiles/grid_files.h"

#include <new>

#include "engine/grid.h"
#include "geotiff/geotiff_grid.h"
#include "ntv2/shift_grid.h"
#include "platform/read_only_file.h"
#include "vgrid/vertical_formats.h"
#include "vgrid/vertical_grid.h"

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

ErrorCode loadQuasigeoidFile(const std::string &path, std::shared_ptr<const VerticalGrid> &grid,
                             std::string &problem) {
    // A GTX header is 40 bytes of binary numbers; BKG's text is text from
    // its first byte on.
    unsigned char head[gtx::headerBytes] = {};
    std::size_t got = 0;
    {
        ReadOnlyFile file;
        if (!file.open(path.c_str())) {
            problem = "no regular file to open";
            return ErrorCode::cannotOpenFile;
        }
        got = file.readAt(0, head, sizeof head);
    }
    bool text = got > 0;
    for (std::size_t i = 0; i < got; ++i)
        text = text && (head[i] == '\t' || head[i] == '\n' || head[i] == '\r' ||
                        (head[i] >= 0x20 && head[i] < 0x7f));
    try {
        if (got >= signatureSize && isTiffSignature(head)) {
            const ErrorCode error = readGeoTiffVerticalGrid(path.c_str(), grid, problem);
            if (error != ErrorCode::none) problem = "GeoTIFF vertical grid: " + problem;
            return error;
        }
        return text ? readBkgTextFile(path.c_str(), grid, problem)
                    : readGtxFile(path.c_str(), grid, problem);
    } catch (const std::bad_alloc &) {
        problem = "out of memory";
        return ErrorCode::outOfMemory;
    }
}

std::vector<std::string> splitList(const std::string &list, char separator) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(separator, start);
        if (end == std::string::npos) end = list.size();
        if (end > start) entries.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

}  // namespace tolvex
