// SPDX-License-Identifier: MIT
// TiffFile: a TIFF file read through libtiff, and the decoding of one block
// (tile or strip) of a sub-grid's image into node shifts.  libtiff reads
// through our own ReadOnlyFile (64-bit offsets, no blocking on special
// files, the written-to check of a file served at each point) and keeps its
// messages here as the reason of a failure instead of printing them.
//
// A libtiff handle serves one thread at a time.  Several handles may share
// one open file (openSharing()), each with its own position and current
// image, so that threads decode blocks of one grid at once.
#pragma once

#include <tiffio.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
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
    // Another handle on the file that `first` opened (and keeps open): the
    // same open file, so that file().changedSinceOpen() still compares
    // with what was loaded.  Returns none, readError (20) or outOfMemory
    // (18).
    ErrorCode openSharing(const TiffFile &first);

    TIFF *handle() const { return tiff_; }
    const ReadOnlyFile &file() const { return *file_; }
    // libtiff's last error message, or empty.
    const std::string &message() const { return message_; }

    // How many values the current image directory's entry for `tag` holds
    // as the file says, 0 when there is no such entry, -1 when the
    // directory cannot be read.  libtiff fills a TileOffsets or
    // StripOffsets array whose count is wrong with zeros, or estimates the
    // byte counts, and tells the caller nothing: the reader compares
    // the counts with the blocks itself.
    int64_t entryCount(uint32_t tag) const;

private:
    ErrorCode openHandle();
    static tmsize_t read(thandle_t self, void *buffer, tmsize_t size);
    static toff_t seek(thandle_t self, toff_t offset, int whence);
    static toff_t size(thandle_t self);
    static int error(TIFF *tiff, void *self, const char *module, const char *format,
                     va_list arguments);
    static int warning(TIFF *tiff, void *self, const char *module, const char *format,
                       va_list arguments);

    std::shared_ptr<ReadOnlyFile> file_;
    std::string path_;
    int64_t position_ = 0;
    TIFF *tiff_ = nullptr;
    std::string message_;
};

// One sub-grid's image: where it is, how its blocks and samples are laid
// out, and how its raw samples become node shifts.  Checked at load: a
// block's part inside the image (at most keptWidth x keptHeight nodes) and
// its decoded rows (keptHeight x rowBytes) are what is held in memory, and
// both are bounded whatever the tile tags claim.
struct TiffRaster {
    enum class SampleType { float32, uint16, int16 };

    uint64_t directoryOffset = 0;
    uint32_t width = 0, height = 0;  // nodes per row, rows
    bool tiled = false;
    uint32_t blockWidth = 0, blockHeight = 0;  // a strip is the image's width
    uint32_t blocksAcross = 0, blocksDown = 0;
    // The most of a block that lies inside the image: min(blockWidth,
    // width) by min(blockHeight, height).
    uint32_t keptWidth = 0, keptHeight = 0;
    // One decoded row of a block, of one sample when the planes are
    // separate: blockWidth values of each sample it interleaves.
    std::size_t rowBytes = 0;
    bool separatePlanes = false;  // one block per sample, or samples interleaved
    uint16_t samplesPerPixel = 0;
    uint16_t latSample = 0, lonSample = 1;
    SampleType sampleType = SampleType::float32;
    // Decoded value = scale * raw + offset, in the unit that toArcSeconds
    // turns into arc-seconds.
    double latScale = 1.0, latOffset = 0.0, lonScale = 1.0, lonOffset = 0.0;
    double toArcSeconds = 1.0;
    bool lonPositiveEast = true;
    // A vertical grid's one sample, served as both shifts: heights in
    // metres, NaN (or the no-data value) for a node without one, and a
    // block holding a value beyond 1000 m damaged.
    bool vertical = false;
    bool hasNoData = false;
    float noData = 0.0f;

    std::size_t keptNodes() const { return std::size_t{keptWidth} * keptHeight; }
    // The staging a decode needs at most: the rows of a block inside the image.
    std::size_t stagingBytes() const { return std::size_t{keptHeight} * rowBytes; }
};

// Decodes block `block` of `raster` (blocks counted row by row from the
// north-west) into `lat` and `lon`, keptNodes() each, keptWidth nodes to a
// row from the block's north-west corner: arc-seconds, the longitude shift
// positive west.  Only the block's rows inside the image are decoded; its
// nodes beyond the image get 0.  Returns none, or readError (20) when the
// block cannot be read or decoded, or holds a value that no real grid's
// shift has (beyond 1e5 arc-seconds, or not a number).  `file` serves this
// thread alone meanwhile; `staging` is any buffer, resized here (it keeps
// its memory when it has stagingBytes() already).
ErrorCode decodeBlock(TiffFile &file, const TiffRaster &raster, uint32_t block,
                      std::vector<unsigned char> &staging, float *lat, float *lon);

}  // namespace tolvex
