// SPDX-License-Identifier: MIT
// The readers of quasigeoid files that need no library: GTX (NOAA's
// vertical grid format, as PROJ reads it) and BKG's text format
// (GCG2016.txt).  Each checks every count and size against the bytes it
// has before using it, and returns none with `grid` set, or with `grid`
// untouched readError (20) and `problem` saying why in English,
// cannotOpenFile (19) for a file that cannot be opened, or outOfMemory
// (18).  Never throws.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "frame/error_code.h"
#include "vgrid/vertical_grid.h"

namespace tolvex {

// GTX: a header of 40 big-endian bytes (the south-west node's latitude and
// longitude, the spacings in latitude and longitude, all doubles in
// degrees, then rows and columns as 32-bit integers), then rows x columns
// big-endian float32 values in metres, rows from the south, each from the
// west; -88.8888 marks a node without a value.  Longitudes from 180 on are
// taken as west of Greenwich.
namespace gtx {
inline constexpr std::size_t headerBytes = 40;
inline constexpr std::size_t southOffset = 0;
inline constexpr std::size_t westOffset = 8;
inline constexpr std::size_t latSpacingOffset = 16;
inline constexpr std::size_t lonSpacingOffset = 24;
inline constexpr std::size_t rowsOffset = 32;
inline constexpr std::size_t columnsOffset = 36;
inline constexpr float noValue = -88.8888f;
}  // namespace gtx

ErrorCode readGtxBytes(const unsigned char *bytes, std::size_t size,
                       std::shared_ptr<const VerticalGrid> &grid, std::string &problem);
// A GTX file of more than `largestInMemory` nodes (or whose nodes find no
// memory) is served from the file, which stays open, through a cache of
// `cacheSlots` blocks of 4 KB: up to VerticalGrid::maxNodesOnFile nodes.
ErrorCode readGtxFile(const char *path, std::shared_ptr<const VerticalGrid> &grid,
                      std::string &problem, std::size_t largestInMemory = VerticalGrid::maxNodes,
                      std::size_t cacheSlots = 4096);

// BKG's text format: one node a line, latitude, longitude (degrees) and
// height anomaly (metres) separated by blanks or tabs, 999999 for a node
// without a value.  Lines that hold no number before the first node are a
// header and passed over; blank lines anywhere, and either line end.  The
// nodes must form a regular grid, every node given once, in any order.
namespace bkgtext {
inline constexpr double noValue = 999999.0;
// A text grid larger than this is no quasigeoid of one country.
inline constexpr std::size_t largestFileBytes = std::size_t{1} << 30;
}  // namespace bkgtext

ErrorCode readBkgText(std::string_view text, std::shared_ptr<const VerticalGrid> &grid,
                      std::string &problem);
ErrorCode readBkgTextFile(const char *path, std::shared_ptr<const VerticalGrid> &grid,
                          std::string &problem);

}  // namespace tolvex
