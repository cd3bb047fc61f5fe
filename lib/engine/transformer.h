// Transformer: a reentrant transformation engine.  Each Transformer keeps
// its own parameter cache and set-ups, so several threads each with their
// own Transformer run without a lock; the Grid they share is read-only.
//
// Results are bit-identical to coordtransbeta() for the same numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/coordinate_system.h"
#include "frame/error_code.h"

namespace tolvex {

class Grid;

class Transformer {
public:
    // `grid` may be null: datum shifts then fail with gridNotInitialised (23).
    explicit Transformer(std::shared_ptr<const Grid> grid = nullptr);

    // Replaces the grid; the next point runs every set-up again.
    void setGrid(std::shared_ptr<const Grid> grid);
    const std::shared_ptr<const Grid> &grid() const { return grid_; }

    // One point, as coordtransbeta(): x and y in metres (easting with its
    // strip number as the system says) or decimal degrees (longitude
    // first).  Returns ErrorCode::none with xT, yT written, or the error
    // with 0.0 and 0.0 written.
    ErrorCode transform(const CoordinateSystem &source, const CoordinateSystem &target,
                        double xS, double yS, double &xT, double &yT);

    // `count` points from xS, yS into xT, yT (which may be xS, yS).  status
    // (may be null) receives each point's ErrorCode as a number, 0 for
    // success; a failed point gets 0.0 and 0.0.  Returns the number of
    // failed points.
    std::size_t transform(const CoordinateSystem &source, const CoordinateSystem &target,
                          std::size_t count, const double *xS, const double *yS, double *xT,
                          double *yT, uint16_t *status);

private:
    std::shared_ptr<const Grid> grid_;
};

}  // namespace tolvex
