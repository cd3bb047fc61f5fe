// SPDX-License-Identifier: MIT
#include "gis/engine_transformation.h"

#include <algorithm>
#include <cmath>

#include "engine/grid_chain.h"

namespace tolvex::cli::gis {

EngineTransformation::EngineTransformation(std::shared_ptr<const GridChain> grids,
                                           std::shared_ptr<const VerticalGrid> quasigeoid,
                                           const CoordinateSystem &source,
                                           const CoordinateSystem &target,
                                           const OGRSpatialReference *sourceCrs,
                                           const OGRSpatialReference &targetCrs)
    : transformer_(std::move(grids)), source_(source), target_(target),
      sourceCrs_(sourceCrs ? std::make_unique<OGRSpatialReference>(*sourceCrs) : nullptr),
      targetCrs_(targetCrs) {
    const HeightStep step = heightStep(source, target);
    convertsHeights_ = step == HeightStep::subtractAnomaly || step == HeightStep::addAnomaly;
    transformer_.setQuasigeoid(std::move(quasigeoid));
    // As the text path: a latitude beyond a pole, or a UTM easting whose
    // millions name no zone, is no point, and fails rather than being
    // projected as the series give.
    transformer_.setRefuseImpossibleCoordinates(true);
    if (transformer_.grids() && transformer_.grids()->size() > 1)
        pointsByGrid_.assign(transformer_.grids()->size(), 0);
}

void EngineTransformation::startGeometry() {
    firstFailure_ = ErrorCode::none;
    std::fill(pointsByGrid_.begin(), pointsByGrid_.end(), 0);
}

OGRSpatialReference *EngineTransformation::GetSourceCS() { return sourceCrs_.get(); }

OGRSpatialReference *EngineTransformation::GetTargetCS() { return &targetCrs_; }

int EngineTransformation::Transform(int count, double *x, double *y, double *z, double *,
                                    int *success) {
    if (count <= 0) return TRUE;
    const auto points = static_cast<std::size_t>(count);
    status_.resize(points);
    const bool countGrids = !pointsByGrid_.empty();
    if (countGrids) gridUsed_.resize(points);
    std::size_t failed = points;
    if (!convertsHeights_) {
        failed = transformer_.transform(source_, target_, points, x, y, x, y, status_.data(),
                                        countGrids ? gridUsed_.data() : nullptr);
    } else if (z) {
        failed = transformer_.transform(source_, target_, points, x, y, z, x, y, z,
                                        status_.data(), countGrids ? gridUsed_.data() : nullptr);
    } else {
        std::fill(status_.begin(), status_.end(),
                  static_cast<uint16_t>(ErrorCode::invalidReferenceSystem));
        if (countGrids) std::fill(gridUsed_.begin(), gridUsed_.end(), int16_t{-1});
    }
    if (countGrids)
        for (std::size_t i = 0; i < points; ++i)
            if (gridUsed_[i] >= 0) ++pointsByGrid_[static_cast<std::size_t>(gridUsed_[i])];
    if (failed == 0) {
        if (success)
            for (std::size_t i = 0; i < points; ++i) success[i] = TRUE;
        return TRUE;
    }
    for (std::size_t i = 0; i < points; ++i) {
        const bool done = status_[i] == 0;
        if (success) success[i] = done ? TRUE : FALSE;
        if (done) continue;
        // The engine writes 0, 0 for a failed point: a place on the map.
        x[i] = y[i] = HUGE_VAL;
        if (firstFailure_ == ErrorCode::none) firstFailure_ = static_cast<ErrorCode>(status_[i]);
    }
    return failed < points ? TRUE : FALSE;
}

OGRCoordinateTransformation *EngineTransformation::Clone() const {
    return new EngineTransformation(transformer_.grids(), transformer_.quasigeoid(), source_,
                                    target_, sourceCrs_.get(), targetCrs_);
}

}  // namespace tolvex::cli::gis
