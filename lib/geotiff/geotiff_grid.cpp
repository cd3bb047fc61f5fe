// SPDX-License-Identifier: MIT
#include "geotiff/geotiff_grid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "geotiff/geotiff_layout.h"
#include "geotiff/tiff_file.h"
#include "geotiff/tiff_node_source.h"
#include "ntv2/ntv2_format.h"
#include "ntv2/shift_grid.h"
#include "vgrid/vertical_grid.h"

namespace tolvex {

using namespace geotiff;

namespace {

constexpr double arcSecondsPerDegree = 3600.0;
constexpr double unknownAxis = std::numeric_limits<double>::quiet_NaN();

// Writers pick tiles of a fixed size (256 or 512 nodes a side, rarely more)
// or of the image's own size rounded up to the multiple of 16 that TIFF
// asks of tiles: a tile larger than both comes from damaged tags.
constexpr uint64_t largestTileSide = 4096;
// What a decode may stage: the rows of a block inside the image.  A real
// grid's blocks of 2^20 nodes with a few samples stay below.
constexpr uint64_t largestStagingBytes = uint64_t{64} << 20;
// Blocks of all sub-grids together, each a word in the cache's table of
// blocks; real grids have a few thousand at most.
constexpr uint64_t mostBlocks = uint64_t{1} << 22;

// GDAL's metadata items by sample (-1 for the whole image) and name.
using Metadata = std::map<std::pair<int, std::string>, std::string>;

std::string unescaped(std::string_view text) {
    static constexpr std::pair<std::string_view, char> entities[] = {
        {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto &[entity, character] : entities) {
            if (text.substr(i, entity.size()) == entity) {
                out += character;
                i += entity.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

// The value of attribute `name` in an element's opening tag, or nothing.
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
    std::string key(" ");
    key.append(name).append("=\"");
    const std::size_t start = tag.find(key);
    if (start == std::string_view::npos) return std::nullopt;
    const std::size_t from = start + key.size();
    const std::size_t end = tag.find('"', from);
    if (end == std::string_view::npos) return std::nullopt;
    return unescaped(tag.substr(from, end - from));
}

// The Items of a GDALMetadata document: <Item name="..." [sample="n"]
// [role="..."]>value</Item>.  Anything else in it is passed over.
Metadata parseMetadata(std::string_view xml) {
    Metadata items;
    for (std::size_t at = xml.find("<Item "); at != std::string_view::npos;
         at = xml.find("<Item ", at + 1)) {
        const std::size_t tagEnd = xml.find('>', at);
        if (tagEnd == std::string_view::npos) break;
        const std::size_t valueEnd = xml.find("</Item>", tagEnd);
        if (valueEnd == std::string_view::npos) break;
        const std::string_view tag = xml.substr(at, tagEnd - at);
        const std::optional<std::string> name = attribute(tag, "name");
        if (!name) continue;
        int sample = -1;
        if (const std::optional<std::string> s = attribute(tag, "sample")) {
            const auto [end, error] = std::from_chars(s->data(), s->data() + s->size(), sample);
            if (error != std::errc{} || end != s->data() + s->size() || sample < 0) continue;
        }
        items[{sample, *name}] = unescaped(xml.substr(tagEnd + 1, valueEnd - tagEnd - 1));
    }
    return items;
}

std::string item(const Metadata &metadata, int sample, const std::string &name) {
    const auto found = metadata.find({sample, name});
    return found == metadata.end() ? std::string() : found->second;
}

std::optional<double> number(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.remove_suffix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The axes of an ellipsoid or geographic system known by EPSG code; unknown
// codes give unknown axes, which no ellipsoid check accepts.
Axes axesOfCode(double code) {
    for (const KnownCode &known : knownCodes)
        if (known.code == code) return known.axes;
    return {unknownAxis, unknownAxis};
}

Axes axesOf(double semiMajor, double inverseFlattening) {
    return {semiMajor,
            inverseFlattening == 0.0 ? semiMajor : semiMajor * (1.0 - 1.0 / inverseFlattening)};
}

// The ellipsoid of a WKT definition: ELLIPSOID["name",a,rf,...] (or
// SPHEROID in WKT1).
std::optional<Axes> axesOfWkt(std::string_view wkt) {
    for (std::string_view keyword : {"ELLIPSOID[", "SPHEROID["}) {
        const std::size_t at = wkt.find(keyword);
        if (at == std::string_view::npos) continue;
        const std::size_t nameStart = wkt.find('"', at);
        const std::size_t nameEnd = nameStart == std::string_view::npos
                                        ? nameStart
                                        : wkt.find('"', nameStart + 1);
        if (nameEnd == std::string_view::npos) return std::nullopt;
        std::string_view rest = wkt.substr(nameEnd + 1);
        double values[2];
        for (double &value : values) {
            const std::size_t comma = rest.find(',');
            if (comma == std::string_view::npos) return std::nullopt;
            rest.remove_prefix(comma + 1);
            const std::size_t end = rest.find_first_of(",]");
            const std::optional<double> parsed = number(rest.substr(0, end));
            if (!parsed) return std::nullopt;
            value = *parsed;
        }
        return axesOf(values[0], values[1]);
    }
    return std::nullopt;
}

// The GeoKeys of one image that the reader uses.
struct GeoKeys {
    bool present = false;
    std::optional<double> modelType, rasterType, geodeticCrs, angularUnits, ellipsoid;
    std::optional<double> semiMajor, semiMinor, inverseFlattening;
    std::optional<double> verticalCrs;
};

// Degrees as arc-seconds, rounded to the micro-arc-second where they are
// within round-off of it, as an NTv2 file's bounds and spacing were written.
double arcSeconds(double degrees) {
    const double value = degrees * arcSecondsPerDegree;
    const double snapped = std::round(value * 1e6) / 1e6;
    return std::fabs(value - snapped) <= 1e-8 ? snapped : value;
}

class GridReader {
public:
    GridReader(TiffFile &file, std::string &problem) : file_(file), problem_(problem) {}

    bool readImages(ShiftGrid::Contents &contents, std::vector<TiffRaster> &rasters);
    bool readNodesIntoMemory(const std::vector<TiffRaster> &rasters, ShiftGrid::Contents &contents);
    // The first image as a vertical grid, its nodes read whole.
    // `raster` is set for serving the nodes from the file; they are read
    // into `contents` only when there are at most `largestInMemory`.
    bool readVertical(VerticalGrid::Contents &contents, TiffRaster &raster,
                      std::size_t largestInMemory);

private:
    // What later images take from earlier ones when they do not say.
    struct Inherited {
        uint16_t latSample = 0, lonSample = 1;
        double toArcSeconds = 1.0;
        bool lonPositiveEast = true;
        bool pixelIsArea = false;
    };

    bool fail(std::string text) {
        problem_ = std::move(text);
        return false;
    }
    bool failImage(int image, const std::string &text) {
        return fail("image " + std::to_string(image) + " (sub-grid): " + text);
    }
    GeoKeys readKeys();
    bool readSystems(const GeoKeys &keys, const Metadata &metadata,
                     ShiftGrid::Contents &contents);
    // Reads the current image; false with problem_ set, or `skipped` for an
    // image that is no sub-grid.
    bool readImage(int image, Inherited &inherited, TiffRaster &raster, SubGridHeader &header,
                   bool &skipped, ShiftGrid::Contents &contents);
    // The blocks of the current image, whose size, samples and planes
    // `raster` has: their size, their number, and where each lies in the
    // file, every count checked before anything is sized by it.
    bool readBlockLayout(int image, TiffRaster &raster);

    TiffFile &file_;
    std::string &problem_;
    uint64_t blocks_ = 0;  // of the sub-grids read so far, counted once per node
};

GeoKeys GridReader::readKeys() {
    GeoKeys keys;
    TIFF *tiff = file_.handle();
    uint16_t count = 0;
    uint16_t *directory = nullptr;
    if (!TIFFGetField(tiff, geoKeyDirectoryTag, &count, &directory) || directory == nullptr ||
        count < keyHeaderShorts || directory[0] != keyDirectoryVersion)
        return keys;
    keys.present = true;
    uint16_t doubleCount = 0;
    double *doubles = nullptr;
    if (!TIFFGetField(tiff, geoDoubleParamsTag, &doubleCount, &doubles)) doubleCount = 0;
    const std::size_t entries =
        std::min<std::size_t>(directory[3], (count - keyHeaderShorts) / keyEntryShorts);
    for (std::size_t i = 0; i < entries; ++i) {
        const uint16_t *entry = directory + keyHeaderShorts + i * keyEntryShorts;
        std::optional<double> value;
        if (entry[1] == 0)
            value = entry[3];
        else if (entry[1] == geoDoubleParamsTag && entry[2] >= 1 && entry[3] < doubleCount)
            value = doubles[entry[3]];
        switch (entry[0]) {
        case modelTypeKey: keys.modelType = value; break;
        case rasterTypeKey: keys.rasterType = value; break;
        case geodeticCrsKey: keys.geodeticCrs = value; break;
        case angularUnitsKey: keys.angularUnits = value; break;
        case ellipsoidKey: keys.ellipsoid = value; break;
        case semiMajorAxisKey: keys.semiMajor = value; break;
        case semiMinorAxisKey: keys.semiMinor = value; break;
        case inverseFlatteningKey: keys.inverseFlattening = value; break;
        case verticalCrsKey: keys.verticalCrs = value; break;
        default: break;
        }
    }
    return keys;
}

// The file's source ellipsoid from the GeoKeys (or the source_crs items),
// its target ellipsoid from target_crs_epsg_code or target_crs_wkt.
bool GridReader::readSystems(const GeoKeys &keys, const Metadata &metadata,
                             ShiftGrid::Contents &contents) {
    std::optional<Axes> source;
    if (keys.geodeticCrs && *keys.geodeticCrs != userDefined) {
        source = axesOfCode(*keys.geodeticCrs);
    } else if (keys.ellipsoid && *keys.ellipsoid != userDefined) {
        source = axesOfCode(*keys.ellipsoid);
    } else if (keys.semiMajor && keys.semiMinor) {
        source = Axes{*keys.semiMajor, *keys.semiMinor};
    } else if (keys.semiMajor && keys.inverseFlattening) {
        source = axesOf(*keys.semiMajor, *keys.inverseFlattening);
    } else if (const std::optional<double> code = number(item(metadata, -1, sourceEpsgItem))) {
        source = axesOfCode(*code);
    } else {
        source = axesOfWkt(item(metadata, -1, sourceWktItem));
    }
    if (!source) return fail("no source system (GeoKeys, or source_crs_epsg_code)");
    std::optional<Axes> target;
    if (const std::optional<double> code = number(item(metadata, -1, targetEpsgItem)))
        target = axesOfCode(*code);
    else
        target = axesOfWkt(item(metadata, -1, targetWktItem));
    if (!target) return fail("no target system (target_crs_epsg_code or target_crs_wkt)");
    contents.majorFrom = source->semiMajor;
    contents.minorFrom = source->semiMinor;
    contents.majorTo = target->semiMajor;
    contents.minorTo = target->semiMinor;
    return true;
}

bool GridReader::readImage(int image, Inherited &inherited, TiffRaster &raster,
                           SubGridHeader &header, bool &skipped, ShiftGrid::Contents &contents) {
    TIFF *tiff = file_.handle();
    skipped = false;
    const char *xml = nullptr;
    const Metadata metadata =
        TIFFGetField(tiff, gdalMetadataTag, &xml) && xml ? parseMetadata(xml) : Metadata();

    // Reduced-resolution copies and masks are no sub-grids.
    uint32_t subfileType = 0;
    TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &subfileType);
    if (subfileType != 0 && subfileType != FILETYPE_PAGE) {
        if (image == 0) return failImage(image, "a reduced-resolution image or a mask");
        skipped = true;
        return true;
    }
    const std::string type = item(metadata, -1, typeItem);
    if (image == 0 ? type != horizontalOffsetType : !type.empty() && type != horizontalOffsetType)
        return fail("not a horizontal offset grid (TYPE " +
                    (type.empty() ? std::string("missing") : "is " + type) + ", not " +
                    horizontalOffsetType + ")");

    const GeoKeys keys = readKeys();
    if (image == 0 && !keys.present) return fail("no GeoKeys: not a GeoTIFF grid");
    if (keys.modelType && *keys.modelType != modelTypeGeographic)
        return failImage(image, "not referenced in geographic coordinates");
    if (keys.angularUnits && *keys.angularUnits != angularUnitDegree)
        return failImage(image, "georeferenced in another angular unit than degrees");
    if (image == 0 && !readSystems(keys, metadata, contents)) return false;
    if (keys.rasterType) inherited.pixelIsArea = *keys.rasterType == rasterPixelIsArea;

    uint16_t samples = 0;
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (samples < 2) {
        if (image == 0) return failImage(image, "fewer than two samples per node");
        skipped = true;
        return true;
    }
    // The offsets' samples by their descriptions, as earlier images had
    // them when none is given.
    int latSample = -1, lonSample = -1;
    bool described = false;
    for (int s = 0; s < samples; ++s) {
        const std::string description = item(metadata, s, descriptionItem);
        described = described || !description.empty();
        if (description == latitudeOffset) latSample = s;
        if (description == longitudeOffset) lonSample = s;
    }
    if (described) {
        if (latSample < 0 && lonSample < 0 && image > 0) {
            skipped = true;  // another product in an image of its own
            return true;
        }
        if (latSample < 0 || lonSample < 0)
            return failImage(image, "no latitude_offset and longitude_offset samples");
        inherited.latSample = static_cast<uint16_t>(latSample);
        inherited.lonSample = static_cast<uint16_t>(lonSample);
    }
    raster.latSample = inherited.latSample;
    raster.lonSample = inherited.lonSample;
    if (raster.latSample >= samples || raster.lonSample >= samples)
        return failImage(image, "no latitude_offset and longitude_offset samples");

    const std::string positive = item(metadata, raster.lonSample, positiveValueItem);
    if (positive == "west")
        inherited.lonPositiveEast = false;
    else if (positive == "east")
        inherited.lonPositiveEast = true;
    else if (!positive.empty())
        return failImage(image, "positive_value " + positive + " is neither east nor west");
    raster.lonPositiveEast = inherited.lonPositiveEast;

    const std::string latUnit = item(metadata, raster.latSample, unitItem);
    const std::string lonUnit = item(metadata, raster.lonSample, unitItem);
    if (latUnit != lonUnit) return failImage(image, "offsets in two different units");
    if (!latUnit.empty()) {
        const auto unit = std::find_if(std::begin(offsetUnits), std::end(offsetUnits),
                                       [&](const OffsetUnit &u) { return latUnit == u.name; });
        if (unit == std::end(offsetUnits)) return failImage(image, "offsets in " + latUnit);
        inherited.toArcSeconds = unit->arcSeconds;
    }
    raster.toArcSeconds = inherited.toArcSeconds;
    for (auto [sample, scale, offset] :
         {std::tuple{raster.latSample, &raster.latScale, &raster.latOffset},
          std::tuple{raster.lonSample, &raster.lonScale, &raster.lonOffset}}) {
        const std::string scaleText = item(metadata, sample, scaleItem);
        const std::string offsetText = item(metadata, sample, offsetItem);
        const std::optional<double> scaleValue = number(scaleText), offsetValue = number(offsetText);
        if ((!scaleText.empty() && !scaleValue) || (!offsetText.empty() && !offsetValue))
            return failImage(image, "a SCALE or OFFSET that is no number");
        *scale = scaleValue.value_or(1.0);
        *offset = offsetValue.value_or(0.0);
    }

    uint16_t format = SAMPLEFORMAT_UINT, bits = 0, planar = PLANARCONFIG_CONTIG,
             compression = COMPRESSION_NONE;
    TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    if (format == SAMPLEFORMAT_IEEEFP && bits == 32)
        raster.sampleType = TiffRaster::SampleType::float32;
    else if (format == SAMPLEFORMAT_UINT && bits == 16)
        raster.sampleType = TiffRaster::SampleType::uint16;
    else if (format == SAMPLEFORMAT_INT && bits == 16)
        raster.sampleType = TiffRaster::SampleType::int16;
    else
        return failImage(image, std::to_string(bits) + "-bit samples of format " +
                                    std::to_string(format) +
                                    " (float32 and 16-bit integers are read)");
    if (compression != COMPRESSION_NONE && !TIFFIsCODECConfigured(compression))
        return failImage(image, "compressed by a method this libtiff lacks (" +
                                    std::to_string(compression) + ")");

    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0 ||
        uint64_t{width} * height > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        return failImage(image, "an image of " + std::to_string(width) + " x " +
                                    std::to_string(height) + " nodes");
    raster.directoryOffset = TIFFCurrentDirOffset(tiff);
    raster.width = width;
    raster.height = height;
    raster.samplesPerPixel = samples;
    raster.separatePlanes = planar == PLANARCONFIG_SEPARATE;
    raster.tiled = TIFFIsTiled(tiff) != 0;
    if (!readBlockLayout(image, raster)) return false;

    // Georeferencing: the tie point's node and its place in degrees, the
    // spacing in degrees; the first row is the northern one.
    uint16_t count = 0;
    double *scale = nullptr, *tiepoint = nullptr;
    if (!TIFFGetField(tiff, modelPixelScaleTag, &count, &scale) || count < 2)
        return failImage(image, "no ModelPixelScale");
    const double resX = scale[0], resY = scale[1];
    if (!TIFFGetField(tiff, modelTiepointTag, &count, &tiepoint) || count != 6)
        return failImage(image, "not one ModelTiepoint");
    if (!(resX > 0.0) || !(resY > 0.0) || !std::isfinite(resX) || !std::isfinite(resY))
        return failImage(image, "a spacing that is not positive (rows must run north to south)");
    double west = tiepoint[3] - tiepoint[0] * resX;
    double north = tiepoint[4] + tiepoint[1] * resY;
    if (inherited.pixelIsArea) {
        west += 0.5 * resX;
        north -= 0.5 * resY;
    }
    // NTv2's units: arc-seconds, longitudes positive west.
    header = SubGridHeader{arcSeconds(north - resY * (height - 1)), arcSeconds(north),
                           arcSeconds(-(west + resX * (width - 1))), arcSeconds(-west),
                           arcSeconds(resY), arcSeconds(resX)};
    return true;
}

bool GridReader::readBlockLayout(int image, TiffRaster &raster) {
    TIFF *tiff = file_.handle();
    const uint32_t width = raster.width, height = raster.height;
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (raster.tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &raster.blockWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &raster.blockHeight);
        const auto plausible = [](uint32_t side, uint32_t imageSide) {
            const uint64_t rounded = (uint64_t{imageSide} + 15) / 16 * 16;
            return side > 0 && side <= std::max<uint64_t>(rounded, largestTileSide);
        };
        if (!plausible(raster.blockWidth, width) || !plausible(raster.blockHeight, height))
            return failImage(image, "tiles of " + std::to_string(raster.blockWidth) + " x " +
                                        std::to_string(raster.blockHeight) +
                                        " nodes for an image of " + size +
                                        " nodes: the tile tags are damaged");
    } else {
        uint32_t rowsPerStrip = height;  // by default the image is one strip
        TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        if (rowsPerStrip == 0) return failImage(image, "strips of no rows");
        raster.blockWidth = width;
        raster.blockHeight = std::min(rowsPerStrip, height);
    }
    raster.keptWidth = std::min(raster.blockWidth, width);
    raster.keptHeight = std::min(raster.blockHeight, height);
    const auto blocksOver = [](uint32_t side, uint32_t blockSide) {
        return static_cast<uint32_t>((uint64_t{side} + blockSide - 1) / blockSide);
    };
    raster.blocksAcross = blocksOver(width, raster.blockWidth);
    raster.blocksDown = blocksOver(height, raster.blockHeight);

    // A decode stages the block's rows inside the image, every row whole.
    const uint64_t valueBytes = raster.sampleType == TiffRaster::SampleType::float32 ? 4 : 2;
    const uint64_t perPixel = raster.separatePlanes ? 1 : raster.samplesPerPixel;
    const uint64_t rowBytes = uint64_t{raster.blockWidth} * perPixel * valueBytes;
    if (rowBytes > largestStagingBytes || rowBytes * raster.keptHeight > largestStagingBytes)
        return failImage(image, "blocks of " + std::to_string(raster.blockWidth) + " x " +
                                    std::to_string(raster.keptHeight) + " nodes of " +
                                    std::to_string(perPixel) + " samples inside the image, " +
                                    "more than 64 MiB to decode");
    raster.rowBytes = static_cast<std::size_t>(rowBytes);

    // libtiff must count a row's bytes and the blocks as the reader does.
    const uint64_t planes = raster.separatePlanes ? raster.samplesPerPixel : 1;
    const uint64_t blocks = uint64_t{raster.blocksAcross} * raster.blocksDown * planes;
    const uint64_t libtiffRowBytes =
        raster.tiled ? TIFFTileRowSize64(tiff) : TIFFScanlineSize64(tiff);
    const uint64_t libtiffBlocks =
        raster.tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    if (libtiffRowBytes != rowBytes || libtiffBlocks != blocks)
        return failImage(image, "a block layout that libtiff counts otherwise");
    blocks_ += uint64_t{raster.blocksAcross} * raster.blocksDown;
    if (blocks_ > mostBlocks)
        return fail("more than " + std::to_string(mostBlocks) + " blocks in all sub-grids");

    // The offset and byte count of every block, each array as long as the
    // blocks: libtiff would read the blocks a short array misses at offset
    // 0, the file's header, as if they were shifts.
    const char *unit = raster.tiled ? "tile" : "strip";
    const struct {
        uint32_t tag;
        const char *name;
    } arrays[] = {
        {raster.tiled ? uint32_t{TIFFTAG_TILEOFFSETS} : uint32_t{TIFFTAG_STRIPOFFSETS},
         raster.tiled ? "TileOffsets" : "StripOffsets"},
        {raster.tiled ? uint32_t{TIFFTAG_TILEBYTECOUNTS} : uint32_t{TIFFTAG_STRIPBYTECOUNTS},
         raster.tiled ? "TileByteCounts" : "StripByteCounts"},
    };
    for (const auto &array : arrays) {
        const int64_t count = file_.entryCount(array.tag);
        if (count < 0 || static_cast<uint64_t>(count) != blocks)
            return failImage(image, std::string(array.name) + " holds " + std::to_string(count) +
                                        " entries for " + std::to_string(blocks) + " " + unit +
                                        "s: the block tags are damaged");
    }
    const auto fileSize = static_cast<uint64_t>(file_.file().size());
    for (uint32_t b = 0; b < blocks; ++b) {
        const uint64_t offset = TIFFGetStrileOffset(tiff, b);
        const uint64_t bytes = TIFFGetStrileByteCount(tiff, b);
        if (offset == 0 || bytes == 0 || offset > fileSize || bytes > fileSize - offset)
            return failImage(image, std::string(unit) + " " + std::to_string(b) + " of " +
                                        std::to_string(bytes) + " bytes at " +
                                        std::to_string(offset) + " is not inside the file of " +
                                        std::to_string(fileSize) + " bytes");
    }
    return true;
}

bool GridReader::readImages(ShiftGrid::Contents &contents, std::vector<TiffRaster> &rasters) {
    Inherited inherited;
    int image = 0;
    for (;;) {
        TiffRaster raster;
        SubGridHeader header{};
        bool skipped = false;
        if (!readImage(image, inherited, raster, header, skipped, contents)) return false;
        if (!skipped) {
            if (rasters.size() == static_cast<std::size_t>(ntv2::maxSubGridCount))
                return fail("more than 65535 sub-grids");
            rasters.push_back(raster);
            contents.subGridHeaders.push_back(header);
            contents.subGridNodes.push_back(
                SubGridNodes{static_cast<int32_t>(raster.width * raster.height), 0, 0, 0});
        }
        ++image;
        // The end of the chain of images, or a damaged link in it.
        const std::string before = file_.message();
        if (!TIFFReadDirectory(file_.handle())) {
            if (file_.message() != before) return fail("a damaged image directory: " + file_.message());
            return true;
        }
    }
}

// Every node of every sub-grid into the NTv2 tables: rows south to north,
// nodes east to west.
bool GridReader::readNodesIntoMemory(const std::vector<TiffRaster> &rasters,
                                     ShiftGrid::Contents &contents) {
    std::vector<unsigned char> staging;
    std::vector<float> lat, lon;
    for (const TiffRaster &r : rasters) {
        const std::size_t nodes = std::size_t{r.width} * r.height;
        std::vector<float> latShifts(nodes), lonShifts(nodes);
        lat.resize(r.keptNodes());
        lon.resize(r.keptNodes());
        for (uint32_t block = 0; block < r.blocksAcross * r.blocksDown; ++block) {
            if (decodeBlock(file_, r, block, staging, lat.data(), lon.data()) != ErrorCode::none)
                return fail("block " + std::to_string(block) +
                            " cannot be decoded, or holds a shift beyond 1e5 arc-seconds or not "
                            "a number" +
                            (file_.message().empty() ? "" : " (" + file_.message() + ")"));
            const uint32_t x0 = (block % r.blocksAcross) * r.blockWidth;
            const uint32_t y0 = (block / r.blocksAcross) * r.blockHeight;
            for (uint32_t i = 0; i < r.keptHeight && y0 + i < r.height; ++i) {
                for (uint32_t j = 0; j < r.keptWidth && x0 + j < r.width; ++j) {
                    const std::size_t row = r.height - 1 - (y0 + i);
                    const std::size_t column = r.width - 1 - (x0 + j);
                    const std::size_t node = row * r.width + column;
                    latShifts[node] = lat[std::size_t{i} * r.keptWidth + j];
                    lonShifts[node] = lon[std::size_t{i} * r.keptWidth + j];
                }
            }
        }
        contents.latShifts.push_back(std::move(latShifts));
        contents.lonShifts.push_back(std::move(lonShifts));
    }
    return true;
}

bool GridReader::readVertical(VerticalGrid::Contents &contents, TiffRaster &raster,
                              std::size_t largestInMemory) {
    TIFF *tiff = file_.handle();
    const char *xml = nullptr;
    const Metadata metadata =
        TIFFGetField(tiff, gdalMetadataTag, &xml) && xml ? parseMetadata(xml) : Metadata();
    const std::string type = item(metadata, -1, typeItem);
    if (type != verticalOffsetType)
        return fail("not a vertical grid (TYPE " +
                    (type.empty() ? std::string("missing") : "is " + type) + ", not " +
                    verticalOffsetType + ")");
    const GeoKeys keys = readKeys();
    if (!keys.present) return fail("no GeoKeys: not a GeoTIFF grid");
    if (keys.modelType && *keys.modelType != modelTypeGeographic)
        return fail("not referenced in geographic coordinates");
    if (keys.angularUnits && *keys.angularUnits != angularUnitDegree)
        return fail("georeferenced in another angular unit than degrees");
    // GDAL writes a 3D system as its 2D base with the 3D code as the
    // vertical key; either in ETRS89 will do.
    const auto etrs89 = [](const std::optional<double> &code) {
        return code && *code >= 0.0 && isEtrs89InterpolationSystem(static_cast<unsigned>(*code));
    };
    if (!etrs89(keys.geodeticCrs) && !(keys.geodeticCrs == userDefined && etrs89(keys.verticalCrs)))
        return fail("interpolated in " +
                    (keys.geodeticCrs ? "EPSG:" + std::to_string(static_cast<long>(*keys.geodeticCrs))
                                      : std::string("a system it does not name")) +
                    ", not in ETRS89 (EPSG:4258, 4937, 10283 or 10284)");
    const std::string unit = item(metadata, 0, unitItem);
    if (!unit.empty() && unit != "metre" && unit != "meter")
        return fail("heights in " + unit + ", not in metres");

    uint16_t samples = 0, format = SAMPLEFORMAT_UINT, bits = 0, compression = COMPRESSION_NONE;
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    if (samples != 1 || format != SAMPLEFORMAT_IEEEFP || bits != 32)
        return fail(std::to_string(samples) + " samples of " + std::to_string(bits) +
                    "-bit format " + std::to_string(format) + " (one float32 sample is read)");
    if (compression != COMPRESSION_NONE && !TIFFIsCODECConfigured(compression))
        return fail("compressed by a method this libtiff lacks (" + std::to_string(compression) +
                    ")");
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    if (width < 2 || height < 2 || uint64_t{width} * height > VerticalGrid::maxNodesOnFile)
        return fail("an image of " + std::to_string(width) + " x " + std::to_string(height) +
                    " nodes");
    raster.directoryOffset = TIFFCurrentDirOffset(tiff);
    raster.width = width;
    raster.height = height;
    raster.samplesPerPixel = 1;
    raster.tiled = TIFFIsTiled(tiff) != 0;
    if (!readBlockLayout(0, raster)) return false;

    uint16_t count = 0;
    double *scale = nullptr, *tiepoint = nullptr;
    if (!TIFFGetField(tiff, modelPixelScaleTag, &count, &scale) || count < 2)
        return fail("no ModelPixelScale");
    const double resX = scale[0], resY = scale[1];
    if (!TIFFGetField(tiff, modelTiepointTag, &count, &tiepoint) || count != 6)
        return fail("not one ModelTiepoint");
    if (!(resX > 0.0) || !(resY > 0.0) || !std::isfinite(resX) || !std::isfinite(resY))
        return fail("a spacing that is not positive (rows must run north to south)");
    double west = tiepoint[3] - tiepoint[0] * resX;
    double north = tiepoint[4] + tiepoint[1] * resY;
    if (keys.rasterType && *keys.rasterType == rasterPixelIsArea) {
        west += 0.5 * resX;
        north -= 0.5 * resY;
    }
    std::optional<double> noData;
    if (const char *text = nullptr; TIFFGetField(tiff, gdalNoDataTag, &text) && text) {
        noData = number(text);
        if (!noData && std::string_view(text).find("nan") == std::string_view::npos)
            return fail(std::string("a GDAL_NODATA of ") + text + ", no number");
    }
    contents.west = west;
    contents.south = north - resY * (height - 1);
    contents.lonSpacing = resX;
    contents.latSpacing = resY;
    contents.columns = width;
    contents.rows = height;
    raster.vertical = true;
    raster.latSample = raster.lonSample = 0;
    raster.lonPositiveEast = false;  // served as it is, not negated
    raster.hasNoData = noData.has_value();
    raster.noData = noData ? static_cast<float>(*noData) : 0.0f;
    if (uint64_t{width} * height > std::min<uint64_t>(largestInMemory, VerticalGrid::maxNodes))
        return true;
    try {
        contents.anomalies.assign(std::size_t{width} * height, 0.0f);
    } catch (const std::bad_alloc &) {
        // No memory for the nodes is no error: they are served from the
        // file instead, as a large grid's are.
        return true;
    }

    std::vector<unsigned char> staging(raster.stagingBytes());
    for (uint32_t block = 0; block < raster.blocksAcross * raster.blocksDown; ++block) {
        const uint32_t x0 = (block % raster.blocksAcross) * raster.blockWidth;
        const uint32_t y0 = (block / raster.blocksAcross) * raster.blockHeight;
        const uint32_t columns = std::min(raster.blockWidth, width - x0);
        const uint32_t rows = std::min(raster.blockHeight, height - y0);
        // Whole rows only, as libtiff's predictors want them; the last row's
        // nodes beyond the image need not be decoded.
        const std::size_t wanted = std::size_t{rows} * raster.rowBytes;
        const std::size_t needed = (std::size_t{rows} - 1) * raster.rowBytes + std::size_t{columns} * 4;
        const tmsize_t got =
            raster.tiled
                ? TIFFReadEncodedTile(tiff, block, staging.data(), static_cast<tmsize_t>(wanted))
                : TIFFReadEncodedStrip(tiff, block, staging.data(), static_cast<tmsize_t>(wanted));
        if (got <= 0 || static_cast<std::size_t>(got) < needed)
            return fail("block " + std::to_string(block) + " cannot be decoded" +
                        (file_.message().empty() ? "" : " (" + file_.message() + ")"));
        for (uint32_t i = 0; i < rows; ++i) {
            // Rows run north to south in the image, south to north in the grid.
            float *out = contents.anomalies.data() + std::size_t{height - 1 - (y0 + i)} * width + x0;
            const unsigned char *in = staging.data() + std::size_t{i} * raster.rowBytes;
            for (uint32_t j = 0; j < columns; ++j) {
                float value;
                std::memcpy(&value, in + std::size_t{j} * 4, 4);  // libtiff gives host order
                if (std::isnan(value) || (noData && value == static_cast<float>(*noData)))
                    value = std::nanf("");
                out[j] = value;
            }
        }
    }
    return true;
}

// Opens `path` for either reader, saying why it cannot.
ErrorCode openTiff(const char *path, TiffFile &file, std::string &problem) {
    const ErrorCode opened = file.open(path);
    if (opened == ErrorCode::cannotOpenFile)
        problem = "no regular file to open";
    else if (opened != ErrorCode::none)
        problem = "not a TIFF file that libtiff can read" +
                  (file.message().empty() ? std::string() : " (" + file.message() + ")");
    return opened;
}

}  // namespace

ErrorCode readGeoTiffVerticalGrid(const char *path, std::shared_ptr<const VerticalGrid> &grid,
                                  std::string &problem, std::size_t largestInMemory,
                                  std::size_t budgetBytes) {
    try {
        auto file = std::make_unique<TiffFile>();
        const ErrorCode opened = openTiff(path, *file, problem);
        if (opened != ErrorCode::none) return opened;
        GridReader reader(*file, problem);
        VerticalGrid::Contents contents;
        TiffRaster raster;
        if (!reader.readVertical(contents, raster, largestInMemory)) return ErrorCode::readError;
        if (contents.anomalies.empty()) {
            if (raster.keptNodes() > TiffNodeSource::largestBlockNodes) {
                problem = "blocks of " + std::to_string(raster.keptNodes()) +
                          " nodes, too large to serve from the file: tile it "
                          "(gdal_translate -co TILED=YES)";
                return ErrorCode::readError;
            }
            contents.nodeSource =
                std::make_unique<TiffVerticalSource>(std::move(file), raster, budgetBytes);
        }
        return VerticalGrid::make(std::move(contents), grid, problem);
    } catch (const std::bad_alloc &) {
        problem = "out of memory";
        return ErrorCode::outOfMemory;
    }
}

ErrorCode readGeoTiffGrid(const char *path, std::unique_ptr<const ShiftGrid> &grid,
                          std::string &problem, std::size_t budgetBytes) {
    try {
        auto file = std::make_unique<TiffFile>();
        const ErrorCode opened = openTiff(path, *file, problem);
        if (opened != ErrorCode::none) return opened;
        GridReader reader(*file, problem);
        ShiftGrid::Contents contents;
        std::vector<TiffRaster> rasters;
        if (!reader.readImages(contents, rasters)) return ErrorCode::readError;

        int64_t nodes = 0;
        for (const TiffRaster &r : rasters) nodes += int64_t{r.width} * r.height;
        bool inMemory = nodes <= ntv2::maxNodesInMemory;
        if (inMemory) {
            try {
                if (!reader.readNodesIntoMemory(rasters, contents)) return ErrorCode::readError;
            } catch (const std::bad_alloc &) {
                // No memory for the node shifts is no error: they are
                // served from the file instead, as a large grid's are.
                contents.latShifts = {};
                contents.lonShifts = {};
                inMemory = false;
            }
        }
        if (!inMemory) {
            for (const TiffRaster &r : rasters) {
                if (r.keptNodes() > TiffNodeSource::largestBlockNodes) {
                    problem = "blocks of " + std::to_string(r.keptNodes()) +
                              " nodes, too large to serve from the file: tile it "
                              "(gdal_translate -co TILED=YES)";
                    return ErrorCode::readError;
                }
            }
            contents.nodeSource =
                std::make_unique<TiffNodeSource>(std::move(file), rasters, budgetBytes);
        }
        const ErrorCode assembled = ShiftGrid::assemble(std::move(contents), grid);
        if (assembled == ErrorCode::readError)
            problem = "bounds, spacing and node counts that do not fit together";
        return assembled;
    } catch (const std::bad_alloc &) {
        problem = "out of memory";
        return ErrorCode::outOfMemory;
    }
}

}  // namespace tolvex
