// First form of the engine: it runs the exports' pipeline on the
// process-wide state under a lock of its own, lending it the Transformer's
// grid for the call.  Correct and bit-identical, but serial.
#include "engine/transformer.h"

#include <mutex>

#include "engine/grid.h"
#include "frame/library_state.h"
#include "pipeline/coord_trans.h"

namespace tolvex {

namespace {
std::mutex engineMutex;
}

Transformer::Transformer(std::shared_ptr<const Grid> grid) : grid_(std::move(grid)) {}

void Transformer::setGrid(std::shared_ptr<const Grid> grid) { grid_ = std::move(grid); }

ErrorCode Transformer::transform(const CoordinateSystem &source, const CoordinateSystem &target,
                                 double xS, double yS, double &xT, double &yT) {
    uint16_t status = 0;
    transform(source, target, 1, &xS, &yS, &xT, &yT, &status);
    return static_cast<ErrorCode>(status);
}

std::size_t Transformer::transform(const CoordinateSystem &source, const CoordinateSystem &target,
                                   std::size_t count, const double *xS, const double *yS,
                                   double *xT, double *yT, uint16_t *status) {
    std::lock_guard<std::mutex> guard(engineMutex);
    LibraryState saved = libraryState;
    libraryState.gridFile = grid_ ? &grid_->file() : nullptr;
    libraryState.parameterCache.forget();
    libraryState.alwaysRecompute = false;
    std::size_t failed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        libraryState.lastError = 0;
        const TransformRequest request{xS[i],          yS[i],         source.coordSys,
                                       source.refSys,  source.strip,  source.noStrip,
                                       target.coordSys, target.refSys, target.strip,
                                       target.noStrip};
        double x = 0.0, y = 0.0;
        const bool ok = transformCoordinate(request, &x, &y);
        xT[i] = x;
        yT[i] = y;
        if (!ok) ++failed;
        if (status) status[i] = ok ? 0 : libraryState.lastError;
    }
    libraryState = saved;
    return failed;
}

}  // namespace tolvex
