// SPDX-License-Identifier: MIT
#include "engine/transformer.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/grid.h"
#include "engine/grid_chain.h"
#include "engine/system_names.h"
#include "geodesy/reference_systems.h"
#include "geodesy/tm_inverse.h"
#include "simd/dispatch.h"
#include "vgrid/vertical_grid.h"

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
    laneSubGrids_.clear();
    laneSubGridsFilled_ = false;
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

namespace {

// Whether the points of `source` can be impossible ones; then the batch
// checks each of them.
bool checkedForImpossible(const CoordinateSystem &source) {
    return isGeographic(source) || (source.coordSys == 3 && source.strip == 0);
}

ErrorCode impossibleCoordinate(const CoordinateSystem &source, double x, double y) {
    if (isGeographic(source))
        return std::fabs(y) > 90.0 ? ErrorCode::invalidCoordinates : ErrorCode::none;
    if (source.coordSys == 3 && source.strip == 0) {
        // The zone from the easting's millions, as the inverse projection
        // reads it; a negative easting is its own error there.
        const double zone = std::trunc(x * 0.000001);
        if (x >= 0.0 && !(zone >= 1.0 && zone <= 60.0)) return ErrorCode::invalidCoordinates;
    }
    return ErrorCode::none;
}

}  // namespace

ErrorCode Transformer::refused(const CoordinateSystem &source, double x, double y, double &xT,
                               double &yT) {
    if (!refuseImpossible_) return ErrorCode::none;
    const ErrorCode error = impossibleCoordinate(source, x, y);
    if (error == ErrorCode::none) return error;
    // As every failure of the pipeline does.
    state_.cache.forget();
    xT = yT = 0.0;
    return error;
}

ErrorCode Transformer::transform(const CoordinateSystem &source, const CoordinateSystem &target,
                                 double xS, double yS, double &xT, double &yT) {
    gridUsed_ = -1;
    if (const ErrorCode error = refused(source, xS, yS, xT, yT); error != ErrorCode::none)
        return error;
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
[[gnu::flatten]] std::size_t Transformer::transformEach(const CoordinateSystem &source,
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

bool Transformer::planLanes(const CoordinateSystem &source, const CoordinateSystem &target,
                            LanePlan &plan) {
    if (state_.series != SeriesChoice::exact) return false;
    const uint16_t refSysS = mapReferenceSystem(source.refSys);
    const uint16_t refSysT = mapReferenceSystem(target.refSys);
    plan.inverse = isProjected(source.coordSys);
    plan.shift = refSysS != refSysT;
    plan.forward = isProjected(target.coordSys);
    plan.snapBack = !plan.shift && source.coordSys == target.coordSys;
    if (plan.inverse) {
        if (setUpInverse(source.coordSys, refSysS, plan.inverseParameters) != ErrorCode::none)
            return false;
        plan.eastingStrip = source.strip == 0 ? EastingStrip::millions
                            : source.noStrip  ? EastingStrip::givenWithoutNumber
                                              : EastingStrip::given;
        plan.givenStrip = source.strip;
    }
    if (plan.shift) {
        Ellipsoid from{}, to{};
        if (!grid_ || !ellipsoidOf(refSysS, from) || !ellipsoidOf(refSysT, to)) return false;
        plan.shiftForward = refSysS < refSysT;
        const ErrorCode fits = state_.chain
                                   ? state_.chain->checkEllipsoids(from, to, plan.shiftForward)
                                   : grid_->checkEllipsoids(from, to, plan.shiftForward);
        if (fits != ErrorCode::none) return false;
        if (!laneSubGridsFilled_) {
            // A chain's grids one after another, so that the first sub-grid
            // holding a point is the chain's choice (engine/grid_chain.h).
            if (chain_ && state_.chain) {
                for (std::size_t g = 0; g < chain_->size(); ++g)
                    appendLaneSubGrids(chain_->grids()[g]->shiftGrid(), static_cast<int16_t>(g),
                                       laneSubGrids_);
            } else {
                appendLaneSubGrids(grid_->shiftGrid(), 0, laneSubGrids_);
            }
            laneSubGridsServed_ = std::all_of(
                laneSubGrids_.begin(), laneSubGrids_.end(),
                [](const LaneSubGrid &g) { return g.latShifts != nullptr || g.nodeCache != nullptr; });
            laneSubGridsFilled_ = true;
        }
        if (!laneSubGridsServed_) return false;
        plan.subGrids = laneSubGrids_.data();
        plan.subGridCount = laneSubGrids_.size();
        // A chain moves an estimate that leaves its sub-grid on to another
        // grid: the lanes keep only points whose every cell lies whole in
        // the sub-grid they started in, and leave the others to the chain.
        plan.wholeCells = state_.chain != nullptr;
    }
    if (plan.forward) {
        if (setUpForward(target.coordSys, refSysT, plan.forwardParameters) != ErrorCode::none)
            return false;
        plan.requestedStrip = target.strip;
        plan.withStripNumber = target.strip == 0 || !target.noStrip;
    }

    // The kept set-ups and the cache key as a point of these systems leaves
    // them, so that the points left to the per-point code find their
    // set-ups made.
    if (plan.inverse) state_.inverseParameters = plan.inverseParameters;
    if (plan.shift) state_.shiftForward = plan.shiftForward;
    if (plan.forward) state_.forwardParameters = plan.forwardParameters;
    ParameterCache &cache = state_.cache;
    cache.lastCoordSysS = source.coordSys;
    cache.lastCoordSysT = target.coordSys;
    cache.lastRefSysS = refSysS;
    cache.lastRefSysT = refSysT;
    cache.forgotten = false;
    return true;
}

std::size_t Transformer::transformRun(const CoordinateSystem &source, const CoordinateSystem &target,
                                      std::size_t count, const double *xS, const double *yS,
                                      double *xT, double *yT, uint16_t *status,
                                      int16_t *gridUsed) {
    if (count < 2) {
        pathCounts_.perPoint += count;
        return transformEach(source, target, count, xS, yS, xT, yT, status, gridUsed);
    }
    // Made after the check above: filling its parameters is a cost that a
    // call of one point (a PostgreSQL row's geometry) need not pay.
    LanePlan plan;
    if (!planLanes(source, target, plan)) {
        pathCounts_.perPoint += count;
        return transformEach(source, target, count, xS, yS, xT, yT, status, gridUsed);
    }
    // The last point is always the per-point code's, so that the parameter
    // cache ends as after a run of single points, whatever the lanes did.
    const std::size_t inLanes = count - 1;
    // Passes of 256 points: their redo bits fit in four words on the
    // stack, and the points left to the per-point code are done while the
    // pass's inputs are still in the CPU's cache.
    constexpr std::size_t pointsPerPass = 256;
    uint64_t redo[pointsPerPass / 64];
    std::size_t failed = 0;
    std::size_t redone = 1;
    for (std::size_t first = 0; first < inLanes; first += pointsPerPass) {
        const std::size_t passCount = std::min(pointsPerPass, inLanes - first);
        transformLanes(plan, passCount, xS + first, yS + first, xT + first, yT + first, redo,
                       gridUsed ? gridUsed + first : nullptr);
        if (status) std::fill_n(status + first, passCount, uint16_t{0});
        for (std::size_t word = 0; word < (passCount + 63) / 64; ++word) {
            for (uint64_t left = redo[word]; left != 0; left &= left - 1) {
                const std::size_t i = first + word * 64 + std::countr_zero(left);
                failed += transformEach(source, target, 1, xS + i, yS + i, xT + i, yT + i,
                                        status ? status + i : nullptr,
                                        gridUsed ? gridUsed + i : nullptr);
                ++redone;
            }
        }
    }
    failed += transformEach(source, target, 1, xS + inLanes, yS + inLanes, xT + inLanes,
                            yT + inLanes, status ? status + inLanes : nullptr,
                            gridUsed ? gridUsed + inLanes : nullptr);
    pathCounts_.lanes += count - redone;
    pathCounts_.perPoint += redone;
    return failed;
}

std::size_t Transformer::transform(const CoordinateSystem &source, const CoordinateSystem &target,
                                   std::size_t count, const double *xS, const double *yS,
                                   double *xT, double *yT, uint16_t *status,
                                   int16_t *gridUsed) {
    if (!refuseImpossible_ || !checkedForImpossible(source))
        return transformRun(source, target, count, xS, yS, xT, yT, status, gridUsed);
    // The runs of points between refused ones go through the usual loop,
    // which so stays free of the check for every other batch.  A refused
    // point's input is read before its outputs are written, which may be
    // the same arrays.
    std::size_t failed = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i <= count; ++i) {
        ErrorCode error = ErrorCode::none;
        if (i < count && (error = impossibleCoordinate(source, xS[i], yS[i])) == ErrorCode::none)
            continue;
        failed += transformRun(source, target, i - first, xS + first, yS + first, xT + first,
                               yT + first, status ? status + first : nullptr,
                               gridUsed ? gridUsed + first : nullptr);
        if (i < count) {
            refused(source, xS[i], yS[i], xT[i], yT[i]);
            ++failed;
            if (status) status[i] = static_cast<uint16_t>(error);
            if (gridUsed) gridUsed[i] = -1;
        }
        first = i + 1;
    }
    return failed;
}

HeightStep heightStep(const CoordinateSystem &source, const CoordinateSystem &target) {
    const HeightSystem from = source.height, to = target.height;
    if (from == HeightSystem::none && to == HeightSystem::none) return HeightStep::copy;
    if (from == HeightSystem::none || to == HeightSystem::none ||
        mapReferenceSystem(source.refSys) != refSysEtrs89 ||
        mapReferenceSystem(target.refSys) != refSysEtrs89)
        return HeightStep::refused;
    if (from == to) return HeightStep::copy;
    return from == HeightSystem::ellipsoidal ? HeightStep::subtractAnomaly
                                             : HeightStep::addAnomaly;
}

namespace {

constexpr CoordinateSystem etrs89Geographic{6, refSysEtrs89, 0, false};

// The height's error before any point runs, or none.
ErrorCode heightRefusal(HeightStep step, const VerticalGrid *quasigeoid) {
    if (step == HeightStep::refused) return ErrorCode::invalidReferenceSystem;
    if (step != HeightStep::copy && quasigeoid == nullptr) return ErrorCode::gridNotInitialised;
    return ErrorCode::none;
}

double convertedHeight(HeightStep step, double z, double zeta) {
    return step == HeightStep::subtractAnomaly ? z - zeta : step == HeightStep::addAnomaly ? z + zeta : z;
}

}  // namespace

void Transformer::heightPositions(const CoordinateSystem &source, std::size_t count,
                                  const double *xS, const double *yS, double *longitude,
                                  double *latitude, uint16_t *status) {
    if (!positions_) positions_ = std::make_unique<Transformer>();
    // Refusing what the plan refuses, so that the positions' errors are the
    // plan's where planFromPositions() takes them.
    positions_->setRefuseImpossibleCoordinates(refuseImpossible_);
    positions_->transform(source, etrs89Geographic, count, xS, yS, longitude, latitude, status);
}

// Without a datum shift the lanes and the pipeline project a point between
// two projected systems back to ETRS89 degrees and forward again, and
// within one system snap the round trip's round-off back onto the source
// point: so the positions the heights needed serve the plan coordinates
// too, and the heights save an inverse projection of their own.
std::size_t Transformer::planFromPositions(const CoordinateSystem &source,
                                           const CoordinateSystem &target, std::size_t count,
                                           const double *xS, const double *yS,
                                           const double *longitude, const double *latitude,
                                           const uint16_t *positionStatus, double *planX,
                                           double *planY, double *xT, double *yT,
                                           uint16_t *status, int16_t *gridUsed) {
    transform(etrs89Geographic, target, count, longitude, latitude, planX, planY, status,
              nullptr);
    const bool snapBack = source.coordSys == target.coordSys;
    std::size_t failed = 0;
    // Without a branch, so that the compiler runs it in the vector unit; the
    // tolerance is the pipeline's fmax() for the finite x of a point that
    // did not fail.
    for (std::size_t i = 0; i < count; ++i) {
        const uint16_t error = positionStatus[i] != 0 ? positionStatus[i] : status[i];
        const double x = planX[i], y = planY[i], xSource = xS[i], ySource = yS[i];
        const double scaled = std::fabs(x) * snapBackTolerance;
        const double tolerance = scaled > snapBackTolerance ? scaled : snapBackTolerance;
        const bool back = snapBack & (std::fabs(x - xSource) <= tolerance);
        const bool fine = error == 0;
        // Read before written: the inputs may be the outputs.
        xT[i] = fine ? (back ? xSource : x) : 0.0;
        yT[i] = fine ? (back ? ySource : y) : 0.0;
        status[i] = error;
        failed += !fine;
    }
    if (gridUsed) std::fill_n(gridUsed, count, int16_t{-1});
    return failed;
}

ErrorCode Transformer::transform(const CoordinateSystem &source, const CoordinateSystem &target,
                                 double xS, double yS, double zS, double &xT, double &yT,
                                 double &zT) {
    const HeightStep step = heightStep(source, target);
    ErrorCode error = heightRefusal(step, quasigeoid_.get());
    // The plan coordinates before the anomaly, as the batch orders them: a
    // point that fails both keeps the plan's error (a latitude beyond the
    // pole is no point outside the quasigeoid).
    if (error == ErrorCode::none) error = transform(source, target, xS, yS, xT, yT);
    double zeta = 0.0;
    if (error == ErrorCode::none && step != HeightStep::copy) {
        if (isGeographic(source)) {
            error = quasigeoid_->anomalyAt(xS, yS, zeta);
        } else if (isGeographic(target)) {
            error = quasigeoid_->anomalyAt(xT, yT, zeta);
        } else {
            double longitude = 0.0, latitude = 0.0;
            heightPositions(source, 1, &xS, &yS, &longitude, &latitude);
            error = quasigeoid_->anomalyAt(longitude, latitude, zeta);
        }
    }
    if (error != ErrorCode::none) {
        gridUsed_ = -1;
        xT = yT = zT = 0.0;
        return error;
    }
    zT = convertedHeight(step, zS, zeta);
    return ErrorCode::none;
}

std::size_t Transformer::transform(const CoordinateSystem &source, const CoordinateSystem &target,
                                   std::size_t count, const double *xS, const double *yS,
                                   const double *zS, double *xT, double *yT, double *zT,
                                   uint16_t *status, int16_t *gridUsed) {
    const HeightStep step = heightStep(source, target);
    if (const ErrorCode error = heightRefusal(step, quasigeoid_.get()); error != ErrorCode::none) {
        std::fill_n(xT, count, 0.0);
        std::fill_n(yT, count, 0.0);
        std::fill_n(zT, count, 0.0);
        if (status) std::fill_n(status, count, static_cast<uint16_t>(error));
        if (gridUsed) std::fill_n(gridUsed, count, int16_t{-1});
        return count;
    }
    // Parts of a size whose scratch stays in the CPU's cache; the inputs
    // may be the outputs, so a geographic source's positions are read
    // before its part is converted.
    constexpr std::size_t pointsPerPart = 8192;
    const bool anomaly = step != HeightStep::copy;
    const std::size_t scratch = std::min(count, pointsPerPart);
    const bool fromSource = anomaly && isGeographic(source);
    const bool fromTarget = anomaly && !fromSource && isGeographic(target);
    const bool throughPositions = anomaly && !fromSource && !fromTarget;
    heightScratch_.resize(scratch * (throughPositions ? 5 : 3));
    planStatus_.resize(scratch);
    if (throughPositions) positionStatus_.resize(scratch);
    // A grid served from its file may also fail a point with a read error,
    // which the batch reports as the per-point path does.
    uint16_t *const heightErrors = anomaly && quasigeoid_->nodesOnFile()
                                       ? (heightStatus_.resize(scratch), heightStatus_.data())
                                       : nullptr;
    double *const zeta = heightScratch_.data(), *const longitude = zeta + scratch,
                 *const latitude = longitude + scratch, *const planX = latitude + scratch,
                 *const planY = planX + scratch;
    // h - zeta and H + zeta, exactly as the per-point path writes them: the
    // sign only flips zeta.
    const double sign = step == HeightStep::subtractAnomaly ? -1.0 : 1.0;
    std::size_t failed = 0;
    for (std::size_t first = 0; first < count; first += pointsPerPart) {
        const std::size_t n = std::min(pointsPerPart, count - first);
        std::size_t withoutAnomaly = 0;
        if (fromSource) {
            withoutAnomaly = quasigeoid_->anomalies(n, xS + first, yS + first, zeta, heightErrors);
        } else if (throughPositions) {
            heightPositions(source, n, xS + first, yS + first, longitude, latitude,
                            positionStatus_.data());
            withoutAnomaly = quasigeoid_->anomalies(n, longitude, latitude, zeta, heightErrors);
        }
        uint16_t *pointStatus = status ? status + first : planStatus_.data();
        int16_t *pointGrid = gridUsed ? gridUsed + first : nullptr;
        const std::size_t planFailed =
            throughPositions
                ? planFromPositions(source, target, n, xS + first, yS + first, longitude,
                                    latitude, positionStatus_.data(), planX, planY, xT + first,
                                    yT + first, pointStatus, pointGrid)
                : transform(source, target, n, xS + first, yS + first, xT + first, yT + first,
                            pointStatus, pointGrid);
        if (fromTarget) withoutAnomaly = quasigeoid_->anomalies(n, xT + first, yT + first, zeta, heightErrors);
        // Every height first, in a loop without a branch that the compiler
        // runs in the vector unit; the failures, rare in a batch, after it.
        if (anomaly) {
            for (std::size_t i = 0; i < n; ++i) zT[first + i] = zS[first + i] + sign * zeta[i];
        } else if (zT != zS) {
            std::memmove(zT + first, zS + first, n * sizeof(double));
        }
        if (planFailed == 0 && withoutAnomaly == 0) continue;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t p = first + i;
            // NaN: outside the quasigeoid, or in a cell of it without values.
            const bool heightFails = anomaly && std::isnan(zeta[i]);
            if (pointStatus[i] == 0 && !heightFails) continue;
            if (pointStatus[i] == 0) {
                pointStatus[i] = heightErrors ? heightErrors[i]
                                              : static_cast<uint16_t>(ErrorCode::outsideGrid);
                xT[p] = yT[p] = 0.0;
                if (gridUsed) gridUsed[p] = -1;
            }
            zT[p] = 0.0;
            ++failed;
        }
    }
    return failed;
}

std::size_t gridFactors(const CoordinateSystem &target, std::size_t count, const double *x,
                        const double *y, double *convergence, double *scale) {
    InverseParameters params{};
    const bool projected = isProjected(target.coordSys) &&
                           setUpInverse(target.coordSys, mapReferenceSystem(target.refSys),
                                        params) == ErrorCode::none;
    std::size_t failed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        GridFactors<double> factors{};
        const bool ok = projected && std::isfinite(x[i]) && std::isfinite(y[i]) &&
                        gridFactorsAt(params, target.strip, target.noStrip, x[i], y[i],
                                      factors) == ErrorCode::none &&
                        std::isfinite(factors.convergence) && std::isfinite(factors.scale);
        convergence[i] = ok ? factors.convergence : std::nan("");
        scale[i] = ok ? factors.scale : std::nan("");
        failed += !ok;
    }
    return failed;
}

std::size_t transformInParallel(const std::shared_ptr<const GridChain> &grids,
                                const CoordinateSystem &source, const CoordinateSystem &target,
                                std::size_t count, const double *xS, const double *yS,
                                double *xT, double *yT, uint16_t *status, unsigned threads,
                                bool refuseImpossible, int16_t *gridUsed) {
    return transformInParallel(grids, nullptr, source, target, count, xS, yS, nullptr, xT, yT,
                               nullptr, status, threads, refuseImpossible, gridUsed);
}

std::size_t transformInParallel(const std::shared_ptr<const GridChain> &grids,
                                const std::shared_ptr<const VerticalGrid> &quasigeoid,
                                const CoordinateSystem &source, const CoordinateSystem &target,
                                std::size_t count, const double *xS, const double *yS,
                                const double *zS, double *xT, double *yT, double *zT,
                                uint16_t *status, unsigned threads, bool refuseImpossible,
                                int16_t *gridUsed) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(
        threads, std::max<std::size_t>(1, count / minimumPointsPerThread)));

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
            transformer.setRefuseImpossibleCoordinates(refuseImpossible);
            transformer.setQuasigeoid(quasigeoid);
            failed[part] =
                zS ? transformer.transform(source, target, last - first, xS + first, yS + first,
                                           zS + first, xT + first, yT + first, zT + first,
                                           status ? status + first : nullptr,
                                           gridUsed ? gridUsed + first : nullptr)
                   : transformer.transform(source, target, last - first, xS + first, yS + first,
                                           xT + first, yT + first,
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
