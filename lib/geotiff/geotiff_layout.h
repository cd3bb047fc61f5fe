// SPDX-License-Identifier: MIT
// PROJ's GeoTIFF grid layout ("Geodetic TIFF grids"), as far as the reader
// uses it: the GeoTIFF tags and keys, the GDAL metadata items, and the few
// geographic systems whose ellipsoids the reader knows by EPSG code.
//
// A horizontal offset grid holds one image (IFD) per sub-grid, the first the
// coarsest; each has at least two samples, the latitude and the longitude
// offset (by default the first two, or as their DESCRIPTION items say), in
// arc-seconds unless UNITTYPE says otherwise.  Rows run north to south and
// columns west to east, the reverse of an NTv2 file in both directions, and
// the longitude offset is positive east unless positive_value says west.
#pragma once

#include <cstdint>

namespace tolvex::geotiff {

// GeoTIFF tags.
inline constexpr uint32_t modelPixelScaleTag = 33550;  // 3 doubles: x, y, z spacing
inline constexpr uint32_t modelTiepointTag = 33922;    // 6 doubles per tie point
inline constexpr uint32_t geoKeyDirectoryTag = 34735;  // shorts
inline constexpr uint32_t geoDoubleParamsTag = 34736;  // doubles
inline constexpr uint32_t geoAsciiParamsTag = 34737;   // text
// GDAL's tags: XML metadata, and the no-data value (read for vertical grids).
inline constexpr uint32_t gdalMetadataTag = 42112;
inline constexpr uint32_t gdalNoDataTag = 42113;  // text: the value of nodes without one

// The GeoKey directory: a header of four shorts (version 1, revision,
// minor revision, number of keys), then four shorts per key (id, the tag
// holding its value or 0 for the value itself, count, value or index).
inline constexpr std::size_t keyHeaderShorts = 4;
inline constexpr std::size_t keyEntryShorts = 4;
inline constexpr uint16_t keyDirectoryVersion = 1;

inline constexpr uint16_t modelTypeKey = 1024;  // GTModelTypeGeoKey
inline constexpr uint16_t modelTypeGeographic = 2;
inline constexpr uint16_t rasterTypeKey = 1025;  // GTRasterTypeGeoKey
inline constexpr uint16_t rasterPixelIsArea = 1;
inline constexpr uint16_t geodeticCrsKey = 2048;  // GeodeticCRSGeoKey (GeographicTypeGeoKey)
inline constexpr uint16_t angularUnitsKey = 2054;  // GeogAngularUnitsGeoKey
inline constexpr uint16_t angularUnitDegree = 9102;
inline constexpr uint16_t ellipsoidKey = 2056;      // GeogEllipsoidGeoKey
inline constexpr uint16_t semiMajorAxisKey = 2057;  // metres
inline constexpr uint16_t semiMinorAxisKey = 2058;  // metres
inline constexpr uint16_t inverseFlatteningKey = 2059;
inline constexpr uint16_t verticalCrsKey = 4096;  // VerticalGeoKey (VerticalCSTypeGeoKey)
inline constexpr uint16_t userDefined = 32767;

// GDAL metadata items (name, and sample for per-sample items).
inline constexpr const char *typeItem = "TYPE";
inline constexpr const char *horizontalOffsetType = "HORIZONTAL_OFFSET";
inline constexpr const char *verticalOffsetType = "VERTICAL_OFFSET_GEOGRAPHIC_TO_VERTICAL";
inline constexpr const char *descriptionItem = "DESCRIPTION";
inline constexpr const char *latitudeOffset = "latitude_offset";
inline constexpr const char *longitudeOffset = "longitude_offset";
inline constexpr const char *positiveValueItem = "positive_value";
inline constexpr const char *unitItem = "UNITTYPE";
inline constexpr const char *scaleItem = "SCALE";
inline constexpr const char *offsetItem = "OFFSET";
inline constexpr const char *targetEpsgItem = "target_crs_epsg_code";
inline constexpr const char *targetWktItem = "target_crs_wkt";
inline constexpr const char *sourceEpsgItem = "source_crs_epsg_code";
inline constexpr const char *sourceWktItem = "source_crs_wkt";

// Offset units, with their factor to arc-seconds.
struct OffsetUnit {
    const char *name;
    double arcSeconds;
};
inline constexpr OffsetUnit offsetUnits[] = {
    {"arc-second", 1.0},
    {"degree", 3600.0},
    {"radian", 648000.0 / 3.14159265358979323846},
};

// Ellipsoid axes in metres.
struct Axes {
    double semiMajor, semiMinor;
};
inline constexpr Axes bessel1841{6377397.155, 6356078.96282};
inline constexpr Axes grs1980{6378137.0, 6356752.3141403};
inline constexpr Axes wgs84{6378137.0, 6356752.3142452};

// Geographic systems (2D and 3D) and ellipsoids by EPSG code: those of the
// German grids' source and target systems.  Any other code leaves the axes
// unknown, which fails the ellipsoid check with 25 when the grid is used.
struct KnownCode {
    uint16_t code;
    Axes axes;
};
inline constexpr KnownCode knownCodes[] = {
    {4314, bessel1841},  // DHDN
    {4745, bessel1841},  // RD/83
    {4746, bessel1841},  // PD/83
    {7004, bessel1841},  // the ellipsoid itself
    {4258, grs1980},     // ETRS89
    {4937, grs1980},     // ETRS89, 3D
    {7019, grs1980},
    {4326, wgs84},       // WGS 84
    {4979, wgs84},       // WGS 84, 3D
    {7030, wgs84},
};

}  // namespace tolvex::geotiff
