// SPDX-License-Identifier: MIT
// The tool's systems as GIS files declare them: which system a layer's CRS
// is, which one converts it when the user names one too, and the CRS the
// output declares.
#pragma once

#include <ogr_spatialref.h>

#include <string>

#include "engine/system_names.h"

namespace tolvex::cli::gis {

// The named system that `system` is, or null.
const NamedSystem *namedSystemOf(const CoordinateSystem &system);

// Whether both systems lie on one datum (WGS84 counts as ETRS89): no grid
// between them.
bool sameDatum(const CoordinateSystem &a, const CoordinateSystem &b);

// Whether `system` is geographic ETRS89 or WGS84, which the tool takes as
// one: all that a format of WGS84 degrees only can hold.
bool isWgs84Geographic(const CoordinateSystem &system);

// Whether the CRS GDAL's writer declares for an output layer, `written`,
// is the one asked for, `wanted`, or one of the same points (WGS84 for
// ETRS89 degrees).  A writer that declares another does not keep the
// results as they are: KML turns them into WGS84 degrees, GPX writes
// metres as degrees.
bool holdsTheCrs(const OGRSpatialReference &written, const OGRSpatialReference &wanted);

// The CRS of `system` (the first EPSG code it lists), easting or longitude
// first; false for a system without an EPSG code (natural strips and zones).
bool crsOf(const NamedSystem &system, OGRSpatialReference &crs);

// The height part that `crs` (may be null) declares: ellipsoidal for
// ETRS89's 3D CRS EPSG:4937, dhhn2016 for a compound CRS whose vertical
// part is EPSG:7837, else none.
HeightSystem heightOfCrs(const OGRSpatialReference *crs);

// The CRS of `system` with its height part: EPSG:4937 for etrs89+h, the
// compound EPSG:<plan>+7837 for +dhhn2016; crsOf() without one.  False for
// a system without an EPSG code, or with +h on a projected one, which has
// no EPSG CRS.
bool crsWithHeightsOf(const NamedSystem &system, HeightSystem height, OGRSpatialReference &crs);

// The EPSG code of `crs` (its horizontal part), or 0: its own authority
// code, else the best match in PROJ's database (a .prj without authority).
int epsgCodeOf(const OGRSpatialReference &crs);

// "EPSG:25832 (ETRS89 / UTM zone 32N)", or the CRS's name when it has no code.
std::string crsDescription(const OGRSpatialReference &crs);

struct SourceChoice {
    const NamedSystem *system = nullptr;  // null: `reason` says why there is none
    std::string reason;
};

// The system that converts a geometry field of layer `layerName`:
// - `layerCrs` (may be null) when it is one of the named systems and
//   `given` (--from, may be null) is absent or agrees with it; `given`
//   agrees with the same system, and a natural strip or zone with any of
//   its family's systems that carry the strip number in the easting;
// - `given` where the layer has no CRS, one that cannot be identified, or
//   WGS84 in a format that gives WGS84 to data that declares nothing
//   (`wgs84Assumed`: GDAL's GeoJSON reader, for a file without crs member);
// - none when neither says, or when they contradict each other.
SourceChoice chooseSource(const std::string &layerName, const OGRSpatialReference *layerCrs,
                          bool wgs84Assumed, const NamedSystem *given);

}  // namespace tolvex::cli::gis
