// SPDX-License-Identifier: MIT
#include "engine/transformer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/grid.h"
#include "engine/grid_chain.h"
#include "engine/system_names.h"

namespace tolvex {

namespace {

TransformRequest requestFor(const CoordinateSystem &source, const CoordinateSystem &target) {
    return TransformRequest{0.0,           0.0,           source.coordSys, source.refSys,
                            source.strip,  source.noStrip, target.coordSys, target.refSys,
                            target.strip,  target.noStrip};
}

// Whether a transformation from `source` to `target` shifts the datum
// (WGS84 is taken as ETRS89).
bool shiftsDatum(const CoordinateSystem &source, const CoordinateSystem &target) {
    auto datum = [](uint16_t refSys) { return refSys == 10 ? uint16_t{163} : refSys; };
    return datum(source.refSys) != datum(target.refSys);
}

}  // namespace

Transformer::Transformer(std::shared_ptr<const Grid> grid) {
    if (grid) setGrid(std::move(grid));
}

Transformer::Transformer(std::shared_ptr<const GridChain> grids) {
    if (grids) setGrids(std::move(grids));
}

void Transformer::setGrid(std::shared_ptr<const Grid> grid) {
    grid_ = std::move(grid);
    chain_.reset();
    state_.grid = grid_.get();
    state_.chain = nullptr;
    state_.gridGiven = true;
    state_.cache.forget();
}

void Transformer::setGrids(std::shared_ptr<const GridChain> grids) {
    if (!grids) return setGrid(nullptr);
    // A chain of one grid is that grid: the single grid's own path.
    setGrid(grids->grids().front());
    if (grids->size() > 1) {
        state_.grid = nullptr;
        state_.chain = grids.get();
    }
    chain_ = std::move(grids);
}

bool Transformer::refusedBeyondPoles(const CoordinateSystem &source, double latitude, double &xT,
                                     double &yT) {
    if (!refuseLatitudesBeyondPoles_ || !isGeographic(source) || !(std::fabs(latitude) > 90.0))
        return false;
    // As every failure of the pipeline does.
    state_.cache.forget();
    xT = yT = 0.0;
    return true;
}

ErrorCode Transformer::transform(const CoordinateSystem &source, const CoordinateSystem &target,
                                 double xS, double yS, double &xT, double &yT) {
    gridUsed_ = -1;
    if (refusedBeyondPoles(source, yS, xT, yT)) return ErrorCode::invalidCoordinates;
    TransformRequest request = requestFor(source, target);
    request.xS = xS;
    request.yS = yS;
    CoordPair result;
    const ErrorCode error = transformCoordinate(state_, request, result);
    xT = result.x;
    yT = result.y;
    gridUsed_ = gridOf(error, shiftsDatum(source, target));
    return error;
}

// Flattened: the pipeline inlined into the loop saves a call, and the
// registers saved around it, per point.
[[gnu::flatten]] std::size_t Transformer::transformRun(const CoordinateSystem &source,
                                                       const CoordinateSystem &target,
                                                       std::size_t count, const double *xS,
                                                       const double *yS, double *xT, double *yT,
                                                       uint16_t *status, int16_t *gridUsed) {
    TransformRequest request = requestFor(source, target);
    const bool datumShift = shiftsDatum(source, target);
    std::size_t failed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        request.xS = xS[i];
        request.yS = yS[i];
        CoordPair result;
        const ErrorCode error = transformCoordinate(state_, request, result);
        xT[i] = result.x;
        yT[i] = result.y;
        failed += error != ErrorCode::none;
        if (status) status[i] = static_cast<uint16_t>(error);
        if (gridUsed) gridUsed[i] = static_cast<int16_t>(gridOf(error, datumShift));
    }
    return failed;
}

std::size_t Transformer::transform(const CoordinateSystem &source, const CoordinateSystem &target,
                                   std::size_t count, const double *xS, const double *yS,
                                   double *xT, double *yT, uint16_t *status,
                                   int16_t *gridUsed) {
    if (!refuseLatitudesBeyondPoles_ || !isGeographic(source))
        return transformRun(source, target, count, xS, yS, xT, yT, status, gridUsed);
    // The runs of points between refused latitudes go through the usual
    // loop, which so stays free of the check for every other batch.  A
    // refused point's input is read before its outputs are written, which
    // may be the same arrays.
    std::size_t failed = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i <= count; ++i) {
        if (i < count && !(std::fabs(yS[i]) > 90.0)) continue;
        failed += transformRun(source, target, i - first, xS + first, yS + first, xT + first,
                               yT + first, status ? status + first : nullptr,
                               gridUsed ? gridUsed + first : nullptr);
        if (i < count && refusedBeyondPoles(source, yS[i], xT[i], yT[i])) {
            ++failed;
            if (status) status[i] = static_cast<uint16_t>(ErrorCode::invalidCoordinates);
            if (gridUsed) gridUsed[i] = -1;
        }
        first = i + 1;
    }
    return failed;
}

std::size_t transformInParallel(const std::shared_ptr<const GridChain> &grids,
                                const CoordinateSystem &source, const CoordinateSystem &target,
                                std::size_t count, const double *xS, const double *yS,
                                double *xT, double *yT, uint16_t *status, unsigned threads,
                                bool refuseLatitudesBeyondPoles, int16_t *gridUsed) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    // Parts below a few thousand points cost more to hand out than they save.
    constexpr std::size_t minimumPart = 4096;
    threads = static_cast<unsigned>(
        std::min<std::size_t>(threads, std::max<std::size_t>(1, count / minimumPart)));

    // The runs are fixed by `threads`; which thread takes which run is not.
    // A thread that cannot be started (address space or thread quota used
    // up) leaves its runs to those that could, the calling thread at least.
    std::vector<std::size_t> failed(threads, 0);
    std::atomic<unsigned> nextPart{0};
    auto runParts = [&] {
        for (unsigned part = nextPart++; part < threads; part = nextPart++) {
            const std::size_t first = count * part / threads;
            const std::size_t last = count * (part + 1) / threads;
            Transformer transformer(grids);
            transformer.setRefuseLatitudesBeyondPoles(refuseLatitudesBeyondPoles);
            failed[part] = transformer.transform(source, target, last - first, xS + first,
                                                 yS + first, xT + first, yT + first,
                                                 status ? status + first : nullptr,
                                                 gridUsed ? gridUsed + first : nullptr);
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(threads - 1);
    for (unsigned helper = 1; helper < threads; ++helper) {
        try {
            workers.emplace_back(runParts);
        } catch (const std::system_error &) {
            break;
        } catch (const std::bad_alloc &) {
            break;
        }
    }
    runParts();
    for (std::thread &worker : workers) worker.join();
    std::size_t total = 0;
    for (std::size_t n : failed) total += n;
    return total;
}

}  // namespace tolvex
