// SPDX-License-Identifier: MIT
// The reader of PROJ's GeoTIFF grids ("Geodetic TIFF grids"): a horizontal
// offset grid read into the tables an NTv2 file fills (ShiftGrid), so that
// it shifts points exactly as that NTv2 file would.  Built with libtiff;
// a build without it has geotiff_absent.cpp in its place.
//
// What is read: one image per sub-grid (the later one wins where they
// overlap, so children follow their parents as PROJ writes them); float32
// samples, or 16-bit integers with the SCALE and OFFSET items; the
// latitude and longitude offset samples as their DESCRIPTION items say (the
// first two by default), in the UNITTYPE given (arc-seconds by default,
// degrees, radians), the longitude offset positive east unless
// positive_value says west; georeferencing by ModelTiepoint and
// ModelPixelScale in geographic degrees, north up, pixel-is-point or
// pixel-is-area; the source system's ellipsoid by the GeoKeys (an EPSG code
// the reader knows, or the axes), the target's by target_crs_epsg_code or
// target_crs_wkt.  Bounds and spacing become arc-seconds, rounded to the
// micro-arc-second where they are within round-off of it: the degrees of a
// GeoTIFF do not hold an NTv2 file's arc-seconds exactly.
//
// The speed rules are the NTv2 files': up to 64000 nodes in all are held in
// memory, larger grids are served from the file through a cache of decoded
// blocks (TiffNodeSource) that holds at most `budgetBytes` of them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "frame/error_code.h"

namespace tolvex {

class ShiftGrid;
class VerticalGrid;

// The decoded blocks a GeoTIFF grid served from its file keeps at most, by
// default, taken as they are first needed: a state's grid of 24.5 million
// nodes (BWTA2017, 196 MB decoded) fits whole, and so does a grid of
// 3601 x 3601 nodes in tiles of 256 x 256 (113 MB).
inline constexpr std::size_t geoTiffBlockBudgetBytes = std::size_t{256} << 20;

// Reads the GeoTIFF grid at `path`.  Returns none with `grid` set, or with
// `grid` untouched and `problem` saying why in English:
//   cannotOpenFile (19)  nothing to open, as for an NTv2 file;
//   readError (20)       not a TIFF file, not a horizontal offset grid,
//                        a layout or sample type not read here, bounds or
//                        counts out of range, a node shift beyond 1e5
//                        arc-seconds or not a number, no source or target
//                        system, tile or strip tags that do not fit the
//                        image or the file (tiles far larger than the
//                        image, offsets or byte counts missing or beyond
//                        the file's end), blocks too large to serve from
//                        the file, or a build without libtiff;
//   outOfMemory (18).
// Never throws.
ErrorCode readGeoTiffGrid(const char *path, std::unique_ptr<const ShiftGrid> &grid,
                          std::string &problem,
                          std::size_t budgetBytes = geoTiffBlockBudgetBytes);

// Reads the GeoTIFF vertical grid at `path` (a quasigeoid or geoid: one
// float32 sample, geoid_undulation in metres, TYPE
// VERTICAL_OFFSET_GEOGRAPHIC_TO_VERTICAL, georeferenced in ETRS89 or one of
// its German realisations, EPSG:4258, 4937, 10283 or 10284; GDAL_NODATA for
// nodes without a value) into memory, tiles or strips as libtiff decodes
// them.  Only its first image is read.  Returns none with `grid` set, or
// with `grid` untouched cannotOpenFile (19), readError (20) or outOfMemory
// (18), `problem` saying why.  Never throws.
//
// A grid of more than `largestInMemory` nodes (or whose nodes find no
// memory) is served from its file through the decoded-block cache of
// horizontal grids (TiffNodeSource, at most `budgetBytes` of blocks); its
// values are checked as each block is decoded.
ErrorCode readGeoTiffVerticalGrid(const char *path, std::shared_ptr<const VerticalGrid> &grid,
                                  std::string &problem,
                                  std::size_t largestInMemory = std::size_t{1} << 26,
                                  std::size_t budgetBytes = geoTiffBlockBudgetBytes);

}  // namespace tolvex
