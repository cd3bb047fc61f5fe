// SPDX-License-Identifier: MIT
#include "geotiff/tiff_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "geotiff/geotiff_layout.h"
#include "ntv2/ntv2_format.h"

namespace tolvex {

namespace {

// A damaged directory can ask for any amount of memory; no real grid's
// blocks or tag arrays come near this.
constexpr tmsize_t largestAllocation = tmsize_t{256} << 20;

// libtiff calls the extender for every directory it reads; the GeoTIFF and
// GDAL tags become known fields, read with their types.  It is process-wide
// (another library in the process may have one too), so it is chained.
TIFFExtendProc parentExtender = nullptr;

void extendTags(TIFF *tiff) {
    static char pixelScale[] = "ModelPixelScale", tiepoint[] = "ModelTiepoint",
                keys[] = "GeoKeyDirectory", doubles[] = "GeoDoubleParams",
                ascii[] = "GeoAsciiParams", metadata[] = "GDALMetadata", noData[] = "GDALNoData";
    static const TIFFFieldInfo fields[] = {
        {geotiff::modelPixelScaleTag, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, pixelScale},
        {geotiff::modelTiepointTag, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, tiepoint},
        {geotiff::geoKeyDirectoryTag, -1, -1, TIFF_SHORT, FIELD_CUSTOM, 1, 1, keys},
        {geotiff::geoDoubleParamsTag, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, doubles},
        {geotiff::geoAsciiParamsTag, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, ascii},
        {geotiff::gdalMetadataTag, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, metadata},
        // Unknown to libtiff, it would be handed over as a count and a
        // pointer, where its readers take the text alone.
        {geotiff::gdalNoDataTag, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, noData},
    };
    // Fields already known (from another library's extender) are skipped.
    TIFFMergeFieldInfo(tiff, fields, sizeof fields / sizeof fields[0]);
    if (parentExtender) parentExtender(tiff);
}

std::once_flag extenderInstalled;

tmsize_t refuseWrite(thandle_t, void *, tmsize_t) { return 0; }
int closeNothing(thandle_t) { return 0; }
int mapNothing(thandle_t, void **, toff_t *) { return 0; }
void unmapNothing(thandle_t, void *, toff_t) {}

std::size_t bytesPerValue(TiffRaster::SampleType type) {
    return type == TiffRaster::SampleType::float32 ? 4 : 2;
}

double rawValue(const unsigned char *at, TiffRaster::SampleType type) {
    switch (type) {
    case TiffRaster::SampleType::float32: {
        float value;
        std::memcpy(&value, at, 4);
        return value;
    }
    case TiffRaster::SampleType::uint16: {
        uint16_t value;
        std::memcpy(&value, at, 2);
        return value;
    }
    case TiffRaster::SampleType::int16: {
        int16_t value;
        std::memcpy(&value, at, 2);
        return value;
    }
    }
    return 0.0;
}

// An image directory as the file holds it: classic TIFF counts its entries
// in 2 bytes and gives each 12 (tag, type, a 4-byte count, a 4-byte value),
// BigTIFF counts them in 8 and gives each 20 (8-byte count and value).
constexpr std::size_t classicEntriesBytes = 2, classicEntryBytes = 12, classicCountBytes = 4;
constexpr std::size_t bigEntriesBytes = 8, bigEntryBytes = 20, bigCountBytes = 8;
constexpr std::size_t entryCountAt = 4;  // after the tag and the type
constexpr uint64_t mostEntries = 65535;

// An unsigned integer of `size` bytes in the file's byte order.
uint64_t unsignedAt(const unsigned char *bytes, std::size_t size, bool bigEndian) {
    uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value |= uint64_t{bytes[bigEndian ? size - 1 - i : i]} << (8 * i);
    return value;
}

// A raw sample as a shift in arc-seconds.  Unscaled float samples in
// arc-seconds are taken as they are, so a grid converted from NTv2 keeps
// every bit of its shifts.
float shiftOf(double raw, double scale, double offset, double toArcSeconds) {
    float value = scale == 1.0 && offset == 0.0 ? static_cast<float>(raw)
                                                : static_cast<float>(raw * scale + offset);
    if (toArcSeconds != 1.0) value = static_cast<float>(value * toArcSeconds);
    return value;
}

}  // namespace

TiffFile::~TiffFile() {
    if (tiff_) TIFFClose(tiff_);
}

tmsize_t TiffFile::read(thandle_t self, void *buffer, tmsize_t size) {
    TiffFile &file = *static_cast<TiffFile *>(self);
    if (size <= 0) return 0;
    const std::size_t got = file.file_->readAt(file.position_, buffer, static_cast<std::size_t>(size));
    file.position_ += static_cast<int64_t>(got);
    return static_cast<tmsize_t>(got);
}

toff_t TiffFile::seek(thandle_t self, toff_t offset, int whence) {
    TiffFile &file = *static_cast<TiffFile *>(self);
    const int64_t base = whence == SEEK_CUR ? file.position_ : whence == SEEK_END ? file.file_->size() : 0;
    const int64_t target = base + static_cast<int64_t>(offset);
    if (target < 0) return static_cast<toff_t>(-1);
    file.position_ = target;
    return static_cast<toff_t>(target);
}

toff_t TiffFile::size(thandle_t self) {
    return static_cast<toff_t>(static_cast<TiffFile *>(self)->file_->size());
}

int TiffFile::error(TIFF *, void *self, const char *module, const char *format,
                    va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    TiffFile &file = *static_cast<TiffFile *>(self);
    file.message_ = module && *module ? std::string(module) + ": " + text : std::string(text);
    return 1;  // handled: nothing is printed
}

int TiffFile::warning(TIFF *, void *, const char *, const char *, va_list) { return 1; }

ErrorCode TiffFile::open(const char *path) {
    std::call_once(extenderInstalled, [] { parentExtender = TIFFSetTagExtender(extendTags); });
    file_ = std::make_shared<ReadOnlyFile>();
    if (!file_->open(path)) return ErrorCode::cannotOpenFile;
    path_ = path;
    return openHandle();
}

ErrorCode TiffFile::openSharing(const TiffFile &first) {
    file_ = first.file_;
    path_ = first.path_;
    return openHandle();
}

ErrorCode TiffFile::openHandle() {
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options) return ErrorCode::outOfMemory;
    TIFFOpenOptionsSetErrorHandlerExtR(options, error, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, warning, this);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, largestAllocation);
    // "m": read through the procedures above, never a memory map.  "c": no
    // strip chopping, which would split one uncompressed strip into strips
    // of 8 KiB that the file's own StripOffsets do not count.
    tiff_ = TIFFClientOpenExt(path_.c_str(), "rmc", this, read, refuseWrite, seek, closeNothing, size,
                              mapNothing, unmapNothing, options);
    TIFFOpenOptionsFree(options);
    return tiff_ ? ErrorCode::none : ErrorCode::readError;
}

int64_t TiffFile::entryCount(uint32_t tag) const {
    const bool big = TIFFIsBigTIFF(tiff_) != 0;
    const bool bigEndian = TIFFIsBigEndian(tiff_) != 0;
    const std::size_t entriesBytes = big ? bigEntriesBytes : classicEntriesBytes;
    const std::size_t entryBytes = big ? bigEntryBytes : classicEntryBytes;
    const std::size_t countBytes = big ? bigCountBytes : classicCountBytes;
    const auto at = static_cast<int64_t>(TIFFCurrentDirOffset(tiff_));
    unsigned char head[bigEntriesBytes];
    if (at <= 0 || file_->readAt(at, head, entriesBytes) != entriesBytes) return -1;
    const uint64_t entries = unsignedAt(head, entriesBytes, bigEndian);
    if (entries > mostEntries) return -1;
    std::vector<unsigned char> directory(static_cast<std::size_t>(entries) * entryBytes);
    if (file_->readAt(at + static_cast<int64_t>(entriesBytes), directory.data(), directory.size()) !=
        directory.size())
        return -1;
    for (std::size_t i = 0; i < entries; ++i) {
        const unsigned char *entry = directory.data() + i * entryBytes;
        if (unsignedAt(entry, 2, bigEndian) != tag) continue;
        const uint64_t count = unsignedAt(entry + entryCountAt, countBytes, bigEndian);
        const auto largest = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
        return count > largest ? -1 : static_cast<int64_t>(count);
    }
    return 0;
}

ErrorCode decodeBlock(TiffFile &file, const TiffRaster &r, uint32_t block,
                      std::vector<unsigned char> &staging, float *lat, float *lon) {
    TIFF *tiff = file.handle();
    if (TIFFCurrentDirOffset(tiff) != r.directoryOffset &&
        !TIFFSetSubDirectory(tiff, r.directoryOffset))
        return ErrorCode::readError;
    const uint32_t blockRow = block / r.blocksAcross, blockColumn = block % r.blocksAcross;
    const uint32_t columns = std::min(r.blockWidth, r.width - blockColumn * r.blockWidth);
    const uint32_t rows = std::min(r.blockHeight, r.height - blockRow * r.blockHeight);
    const std::size_t valueBytes = bytesPerValue(r.sampleType);
    const std::size_t perPixel = r.separatePlanes ? 1 : r.samplesPerPixel;
    // Whole rows, and only those inside the image: libtiff stops decoding
    // after the bytes asked for, and its predictors undo their differences
    // row by row, refusing a part of a row.  The last row's nodes beyond
    // the image need not have been decoded.
    const std::size_t wanted = std::size_t{rows} * r.rowBytes;
    const std::size_t needed =
        (std::size_t{rows} - 1) * r.rowBytes + std::size_t{columns} * perPixel * valueBytes;
    std::fill(lat, lat + r.keptNodes(), 0.0f);
    std::fill(lon, lon + r.keptNodes(), 0.0f);
    staging.resize(wanted);

    auto decode = [&](uint32_t index) {
        const tmsize_t got =
            r.tiled ? TIFFReadEncodedTile(tiff, index, staging.data(), static_cast<tmsize_t>(wanted))
                    : TIFFReadEncodedStrip(tiff, index, staging.data(),
                                           static_cast<tmsize_t>(wanted));
        return got > 0 && static_cast<std::size_t>(got) >= needed;
    };
    // Fills `out` from the decoded sample `sample` (its position among the
    // interleaved samples, 0 when the planes are separate).
    auto take = [&](uint16_t sample, double scale, double offset, bool negate, float *out) {
        for (uint32_t i = 0; i < rows; ++i) {
            const unsigned char *row = staging.data() + std::size_t{i} * r.rowBytes;
            for (uint32_t j = 0; j < columns; ++j) {
                const unsigned char *at = row + (j * perPixel + sample) * valueBytes;
                float value = shiftOf(rawValue(at, r.sampleType), scale, offset, r.toArcSeconds);
                if (negate) value = -value;
                if (r.vertical) {
                    if (std::isnan(value) || (r.hasNoData && value == r.noData))
                        value = std::nanf("");
                    else if (!(std::fabs(value) < 1000.0f))
                        return false;
                } else if (!(std::fabs(value) <= ntv2::maxNodeShift)) {
                    return false;
                }
                out[std::size_t{i} * r.keptWidth + j] = value;
            }
        }
        return true;
    };
    // An NTv2 longitude shift is positive west.
    const bool negateLon = r.lonPositiveEast;
    if (r.separatePlanes) {
        // The load checked that the file has blocksAcross x blocksDown
        // blocks for each sample.
        const uint32_t planeBlocks = r.blocksAcross * r.blocksDown;
        if (!decode(block + r.latSample * planeBlocks) ||
            !take(0, r.latScale, r.latOffset, false, lat) ||
            !decode(block + r.lonSample * planeBlocks) ||
            !take(0, r.lonScale, r.lonOffset, negateLon, lon))
            return ErrorCode::readError;
    } else if (!decode(block) || !take(r.latSample, r.latScale, r.latOffset, false, lat) ||
               !take(r.lonSample, r.lonScale, r.lonOffset, negateLon, lon)) {
        return ErrorCode::readError;
    }
    return ErrorCode::none;
}

}  // namespace tolvex
