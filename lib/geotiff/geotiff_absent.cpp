// SPDX-License-Identifier: MIT
// The GeoTIFF reader of a build without libtiff: every GeoTIFF grid is
// refused, saying so.
#include "geotiff/geotiff_grid.h"

#include "ntv2/shift_grid.h"

namespace tolvex {

ErrorCode readGeoTiffGrid(const char *, std::unique_ptr<const ShiftGrid> &, std::string &problem,
                          std::size_t) {
    problem = "GeoTIFF grids need libtiff, and this build of Tolvex has none (build it where "
              "libtiff is installed, Debian package libtiff-dev), or use the grid's NTv2 file";
    return ErrorCode::readError;
}

ErrorCode readGeoTiffVerticalGrid(const char *, std::shared_ptr<const VerticalGrid> &,
                                  std::string &problem, std::size_t, std::size_t) {
    problem = "GeoTIFF grids need libtiff, and this build of Tolvex has none (build it where "
              "libtiff is installed, Debian package libtiff-dev), or use the quasigeoid's GTX "
              "or text file";
    return ErrorCode::readError;
}

}  // namespace tolvex
