// SPDX-License-Identifier: MIT
// The engine as GDAL's coordinate transformation.  Every geometry type's
// transform() hands its vertices here, so curves move only their control
// points, and M values stay as they are; so does Z, unless the systems'
// height parts differ (+h and +dhhn2016), when it goes through the
// quasigeoid with x and y.  x is always the easting (or
// longitude), as the GIS formats store it, whatever axis order the CRS's
// authority defines.
#pragma once

#include <ogr_spatialref.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/coordinate_system.h"
#include "engine/transformer.h"

namespace tolvex::cli::gis {

class EngineTransformation final : public OGRCoordinateTransformation {
public:
    // `sourceCrs` may be null (a layer without CRS, a natural strip);
    // `targetCrs` is the CRS the output layer declares.
    // `quasigeoid` may be null where the heights need none.
    EngineTransformation(std::shared_ptr<const GridChain> grids,
                         std::shared_ptr<const VerticalGrid> quasigeoid,
                         const CoordinateSystem &source, const CoordinateSystem &target,
                         const OGRSpatialReference *sourceCrs,
                         const OGRSpatialReference &targetCrs);

    OGRSpatialReference *GetSourceCS() override;
    OGRSpatialReference *GetTargetCS() override;
    // A point that fails gets HUGE_VAL for x and y (never 0, 0) and FALSE in
    // `success`; t is not touched, nor z unless convertsHeights().  Without
    // z where heights are converted every point fails with
    // invalidReferenceSystem (9): a geometry without Z has none to convert.
    int Transform(int count, double *x, double *y, double *z, double *t, int *success) override;
    OGRCoordinateTransformation *Clone() const override;
    OGRCoordinateTransformation *GetInverse() const override { return nullptr; }

    // The error of the first point that failed since startGeometry(), or
    // ErrorCode::none: GDAL's interface has no room for the reason.
    ErrorCode firstFailure() const { return firstFailure_; }
    // Over a chain of several grids, the points each grid shifted since
    // startGeometry(), in the chain's order; else empty.
    const std::vector<uint64_t> &pointsByGrid() const { return pointsByGrid_; }
    void startGeometry();
    bool convertsHeights() const { return convertsHeights_; }

private:
    Transformer transformer_;
    CoordinateSystem source_, target_;
    bool convertsHeights_ = false;
    std::unique_ptr<OGRSpatialReference> sourceCrs_;  // null: none
    OGRSpatialReference targetCrs_;
    std::vector<uint16_t> status_;
    std::vector<int16_t> gridUsed_;  // per point, when the grids are counted
    std::vector<uint64_t> pointsByGrid_;
    ErrorCode firstFailure_ = ErrorCode::none;
};

}  // namespace tolvex::cli::gis
