// SPDX-License-Identifier: MIT
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "platform/read_only_file.h"
#include "vgrid/vertical_formats.h"

namespace tolvex {

namespace {

uint64_t bigEndian(const unsigned char *at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | at[i];
    return value;
}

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

int32_t int32At(const unsigned char *at) {
    return static_cast<int32_t>(static_cast<uint32_t>(bigEndian(at, 4)));
}

}  // namespace

ErrorCode readGtxBytes(const unsigned char *bytes, std::size_t size,
                       std::shared_ptr<const VerticalGrid> &grid, std::string &problem) {
    using namespace gtx;
    if (size < headerBytes) {
        problem = "GTX: " + std::to_string(size) + " bytes, shorter than the 40-byte header";
        return ErrorCode::readError;
    }
    const int32_t rows = int32At(bytes + rowsOffset);
    const int32_t columns = int32At(bytes + columnsOffset);
    if (rows < 2 || columns < 2 ||
        uint64_t(rows) * uint64_t(columns) > VerticalGrid::maxNodes) {
        problem = "GTX: a header of " + std::to_string(rows) + " rows and " +
                  std::to_string(columns) + " columns";
        return ErrorCode::readError;
    }
    const uint64_t nodes = uint64_t(rows) * uint64_t(columns);
    if (size - headerBytes != nodes * 4) {
        problem = "GTX: " + std::to_string(size) + " bytes for " + std::to_string(rows) + " x " +
                  std::to_string(columns) + " nodes, which take " +
                  std::to_string(headerBytes + nodes * 4);
        return ErrorCode::readError;
    }
    try {
        VerticalGrid::Contents contents;
        contents.south = doubleAt(bytes + southOffset);
        contents.west = doubleAt(bytes + westOffset);
        if (contents.west >= 180.0) contents.west -= 360.0;
        contents.latSpacing = doubleAt(bytes + latSpacingOffset);
        contents.lonSpacing = doubleAt(bytes + lonSpacingOffset);
        contents.rows = static_cast<uint32_t>(rows);
        contents.columns = static_cast<uint32_t>(columns);
        contents.anomalies.resize(static_cast<std::size_t>(nodes));
        const unsigned char *values = bytes + headerBytes;
        for (std::size_t i = 0; i < contents.anomalies.size(); ++i) {
            const float value = floatAt(values + 4 * i);
            // Writers store the marker through float32, so it need not be
            // the nearest float to -88.8888 exactly.
            contents.anomalies[i] =
                std::fabs(value - noValue) < 1e-4f ? std::nanf("") : value;
        }
        const ErrorCode made = VerticalGrid::make(std::move(contents), grid, problem);
        if (made != ErrorCode::none) problem = "GTX: " + problem;
        return made;
    } catch (const std::bad_alloc &) {
        problem = "GTX: out of memory";
        return ErrorCode::outOfMemory;
    }
}

ErrorCode readGtxFile(const char *path, std::shared_ptr<const VerticalGrid> &grid,
                      std::string &problem) {
    ReadOnlyFile file;
    if (!file.open(path)) {
        problem = "no regular file to open";
        return ErrorCode::cannotOpenFile;
    }
    const uint64_t largest = gtx::headerBytes + uint64_t{VerticalGrid::maxNodes} * 4;
    if (static_cast<uint64_t>(file.size()) > largest) {
        problem = "GTX: " + std::to_string(file.size()) + " bytes, more than a grid of " +
                  std::to_string(VerticalGrid::maxNodes) + " nodes takes";
        return ErrorCode::readError;
    }
    try {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(file.size()));
        if (file.readAt(0, bytes.data(), bytes.size()) != bytes.size()) {
            problem = "GTX: the file cannot be read whole";
            return ErrorCode::readError;
        }
        return readGtxBytes(bytes.data(), bytes.size(), grid, problem);
    } catch (const std::bad_alloc &) {
        problem = "GTX: out of memory";
        return ErrorCode::outOfMemory;
    }
}

}  // namespace tolvex
