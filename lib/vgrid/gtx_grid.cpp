// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "platform/read_only_file.h"
#include "vgrid/gtx_node_cache.h"
#include "vgrid/vertical_formats.h"

namespace tolvex {

namespace {

// Turns GTX data into a VerticalGrid, either with its nodes in memory or with a node source that
// reads them from the file. Numbers are put together byte by byte, so the host's byte order does
// not matter. Both readers pass the header through the same check against the data's size before
// they use its counts, and both finish in made(). The file reader hands a small enough file to the
// byte reader, and otherwise, or when memory runs out there, gives the open file to a
// GtxNodeCache.
uint64_t bigEndian(const unsigned char *at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | at[i];
    return value;
}

// The bits are copied with memcpy because reading a double through an integer pointer would break
// the aliasing rules.
double doubleAt(const unsigned char *at) {
    const uint64_t bits = bigEndian(at, 8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float floatAt(const unsigned char *at) {
    const auto bits = static_cast<uint32_t>(bigEndian(at, 4));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A count with its top bit set comes out negative, and the header check then refuses it as less
// than 2.
int32_t int32At(const unsigned char *at) {
    return static_cast<int32_t>(static_cast<uint32_t>(bigEndian(at, 4)));
}

// The header's fields into `contents` (no values), checked against the
// file's `size`: false with `problem` set when they do not fit.
bool readGtxHeader(const unsigned char *bytes, uint64_t size, uint64_t largestNodes,
                   VerticalGrid::Contents &contents, std::string &problem) {
    using namespace gtx;
    // Comes first: the fields below lie within these 40 bytes, and the later subtraction of
    // headerBytes from `size` would wrap around for a shorter file.
    if (size < headerBytes) {
        problem = "GTX: " + std::to_string(size) + " bytes, shorter than the 40-byte header";
        return false;
    }
    const int32_t rows = int32At(bytes + rowsOffset);
    const int32_t columns = int32At(bytes + columnsOffset);
    // The tests against 2 stand before the casts, so a negative count is never turned into a huge
    // unsigned one. The product is formed in 64 bits, where two 32-bit counts cannot overflow.
    // `largestNodes` is the caller's limit, higher for a grid served from the file.
    if (rows < 2 || columns < 2 || uint64_t(rows) * uint64_t(columns) > largestNodes) {
        problem = "GTX: a header of " + std::to_string(rows) + " rows and " +
                  std::to_string(columns) + " columns";
        return false;
    }
    const uint64_t nodes = uint64_t(rows) * uint64_t(columns);
    // The size must match exactly, so trailing bytes are refused as well as missing ones: 3 x 4
    // nodes take 40 + 48 = 88 bytes.
    if (size - headerBytes != nodes * 4) {
        problem = "GTX: " + std::to_string(size) + " bytes for " + std::to_string(rows) + " x " +
                  std::to_string(columns) + " nodes, which take " +
                  std::to_string(headerBytes + nodes * 4);
        return false;
    }
    contents.south = doubleAt(bytes + southOffset);
    contents.west = doubleAt(bytes + westOffset);
    // A western edge of 190 becomes -170.
    if (contents.west >= 180.0) contents.west -= 360.0;
    contents.latSpacing = doubleAt(bytes + latSpacingOffset);
    contents.lonSpacing = doubleAt(bytes + lonSpacingOffset);
    contents.rows = static_cast<uint32_t>(rows);
    contents.columns = static_cast<uint32_t>(columns);
    return true;
}

ErrorCode made(VerticalGrid::Contents contents, std::shared_ptr<const VerticalGrid> &grid,
               std::string &problem) {
    const ErrorCode error = VerticalGrid::make(std::move(contents), grid, problem);
    if (error != ErrorCode::none) problem = "GTX: " + problem;
    return error;
}

}  // namespace

ErrorCode readGtxBytes(const unsigned char *bytes, std::size_t size,
                       std::shared_ptr<const VerticalGrid> &grid, std::string &problem) {
    using namespace gtx;
    try {
        VerticalGrid::Contents contents;
        if (!readGtxHeader(bytes, size, VerticalGrid::maxNodes, contents, problem))
            return ErrorCode::readError;
        // The header check has already tied this number to the bytes present, so a false header
        // cannot ask for more memory than the data warrants.
        contents.anomalies.resize(std::size_t{contents.rows} * contents.columns);
        const unsigned char *values = bytes + headerBytes;
        for (std::size_t i = 0; i < contents.anomalies.size(); ++i) {
            const float value = floatAt(values + 4 * i);
            // Writers store the marker through float32, so it need not be
            // the nearest float to -88.8888 exactly.
            contents.anomalies[i] =
                std::fabs(value - noValue) < 1e-4f ? std::nanf("") : value;
        }
        return made(std::move(contents), grid, problem);
    } catch (const std::bad_alloc &) {
        problem = "GTX: out of memory";
        return ErrorCode::outOfMemory;
    }
}

// The header alone is read first, as it decides between memory and cache. `file` stays owned here
// until the cache takes it over, so the way through memory can still fall back to the open file.
ErrorCode readGtxFile(const char *path, std::shared_ptr<const VerticalGrid> &grid,
                      std::string &problem, std::size_t largestInMemory,
                      std::size_t cacheSlots) {
    try {
        auto file = std::make_unique<ReadOnlyFile>();
        if (!file->open(path)) {
            problem = "no regular file to open";
            return ErrorCode::cannotOpenFile;
        }
        unsigned char header[gtx::headerBytes] = {};
        const uint64_t size = static_cast<uint64_t>(file->size());
        // For a file shorter than the header only its own bytes are asked for. 20 bytes read out
        // of 20 is no failure here; readGtxHeader() then refuses the file and names its size.
        const std::size_t headerRead =
            file->readAt(0, header, static_cast<std::size_t>(std::min<uint64_t>(size, sizeof header)));
        if (headerRead != std::min<uint64_t>(size, sizeof header)) {
            problem = "GTX: the header cannot be read";
            return ErrorCode::readError;
        }
        VerticalGrid::Contents contents;
        if (!readGtxHeader(header, size, VerticalGrid::maxNodesOnFile, contents, problem))
            return ErrorCode::readError;
        const uint64_t nodes = uint64_t{contents.rows} * contents.columns;
        // The limit is capped at maxNodes because readGtxBytes() refuses more; with a larger
        // `largestInMemory`, grids above the cap go to the cache instead of failing.
        if (nodes <= std::min<uint64_t>(largestInMemory, VerticalGrid::maxNodes)) {
            std::vector<unsigned char> bytes;
            bool inMemory = true;
            try {
                bytes.resize(static_cast<std::size_t>(size));
            } catch (const std::bad_alloc &) {
                // No memory for the nodes is no error: they are served from
                // the file instead, like a large grid's.
                inMemory = false;
            }
            if (inMemory) {
                if (file->readAt(0, bytes.data(), bytes.size()) != bytes.size()) {
                    problem = "GTX: the file cannot be read whole";
                    return ErrorCode::readError;
                }
                const ErrorCode error = readGtxBytes(bytes.data(), bytes.size(), grid, problem);
                // Running out of memory while decoding also leads to the cache; other results,
                // success included, are final. `bytes` is freed at the end of this block, before
                // the cache allocates its slots.
                if (error != ErrorCode::outOfMemory) return error;
            }
        }
        // `anomalies` stays empty on this path, and the node source stands in for it. The cache
        // now owns the open file. If its slots find no memory, the handler below reports that.
        contents.nodeSource = std::make_unique<GtxNodeCache>(std::move(file), nodes, cacheSlots);
        return made(std::move(contents), grid, problem);
    } catch (const std::bad_alloc &) {
        problem = "GTX: out of memory";
        return ErrorCode::outOfMemory;
    }
}

}  // namespace tolvex
