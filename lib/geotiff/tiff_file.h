// SPDX-License-Identifier: MIT
// TiffFile: a TIFF file read through libtiff, and the decoding of one block
// (tile or strip) of a sub-grid's image into node shifts.  libtiff reads
// through our own ReadOnlyFile (64-bit offsets, no blocking on special
// files, the written-to check of a file served at each point) and keeps its
// messages here as the reason of a failure instead of printing them.
//
// A libtiff handle serves one thread at a time: whoever uses handle() holds
// mutex().
#pragma once

#include <tiffio.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "frame/error_code.h"
#include "platform/read_only_file.h"

namespace tolvex {

class TiffFile {
public:
    TiffFile() = default;
    ~TiffFile();
    TiffFile(const TiffFile &) = delete;
    TiffFile &operator=(const TiffFile &) = delete;

    // Opens the file at `path` and reads its first image directory.
    // Returns none, cannotOpenFile (19) when there is no regular file to
    // open, or readError (20) when libtiff cannot read it (message() says
    // why).
    ErrorCode open(const char *path);

    TIFF *handle() const { return tiff_; }
    const ReadOnlyFile &file() const { return file_; }
    std::mutex &mutex() { return mutex_; }
    // libtiff's last error message, or empty.
    const std::string &message() const { return message_; }

private:
    static tmsize_t read(thandle_t self, void *buffer, tmsize_t size);
    static toff_t seek(thandle_t self, toff_t offset, int whence);
    static toff_t size(thandle_t self);
    static int error(TIFF *tiff, void *self, const char *module, const char *format,
                     va_list arguments);
    static int warning(TIFF *tiff, void *self, const char *module, const char *format,
                       va_list arguments);

    ReadOnlyFile file_;
    int64_t position_ = 0;
    TIFF *tiff_ = nullptr;
    std::string message_;
    std::mutex mutex_;
};

// One sub-grid's image: where it is, how its blocks and samples are laid
// out, and how its raw samples become node shifts.
struct TiffRaster {
    enum class SampleType { float32, uint16, int16 };

    uint64_t directoryOffset = 0;
    uint32_t width = 0, height = 0;  // nodes per row, rows
    bool tiled = false;
    uint32_t blockWidth = 0, blockHeight = 0;  // a strip is the image's width
    uint32_t blocksAcross = 0, blocksDown = 0;
    bool separatePlanes = false;  // one block per sample, or samples interleaved
    uint16_t samplesPerPixel = 0;
    uint16_t latSample = 0, lonSample = 1;
    SampleType sampleType = SampleType::float32;
    std::size_t blockBytes = 0;  // one decoded block (of one sample when separate)
    // Decoded value = scale * raw + offset, in the unit that toArcSeconds
    // turns into arc-seconds.
    double latScale = 1.0, latOffset = 0.0, lonScale = 1.0, lonOffset = 0.0;
    double toArcSeconds = 1.0;
    bool lonPositiveEast = true;

    std::size_t blockNodes() const { return std::size_t{blockWidth} * blockHeight; }
};

// Decodes block `block` of `raster` (blocks counted row by row from the
// north-west) into `lat` and `lon`, blockNodes() each, row by row from the
// block's north-west corner: arc-seconds, the longitude shift positive
// west.  Nodes of the block beyond the image get 0.  Returns none, or
// readError (20) when the block cannot be read or decoded, or holds a value
// that no real grid's shift has (beyond 1e5 arc-seconds, or not a number).
// The caller holds file.mutex(); `staging` is any buffer, resized here.
ErrorCode decodeBlock(TiffFile &file, const TiffRaster &raster, uint32_t block,
                      std::vector<unsigned char> &staging, float *lat, float *lon);

}  // namespace tolvex
