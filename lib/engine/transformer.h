// SPDX-License-Identifier: MIT
// Transformer: a reentrant transformation engine.  Each Transformer keeps
// its own parameter cache and set-ups, so several threads each with their
// own Transformer run without a lock; the Grid they share is read-only.
// One Transformer must not be used by two threads at once.
//
// Its projections take the exact-grade transverse Mercator; with
// setSeriesChoice(SeriesChoice::classicalNearMeridian) they take the
// exports' rule (geodesy/series_choice.h), and the results are then
// bit-identical to coordtransbeta() for the same numbers.
//
// A batch runs in the lanes of the CPU's vector unit (simd/dispatch.h: the
// level, and TOLVEX_SIMD to cap it), several points at once; any point the
// lanes cannot vouch for goes through the per-point code, which stays the
// reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/coordinate_system.h"
#include "frame/error_code.h"
#include "pipeline/coord_trans.h"
#include "simd/lane_plan.h"

namespace tolvex {

class Grid;
class GridChain;
class VerticalGrid;

// What becomes of the heights between two systems (their height parts):
// copied when neither side has one or both have the same; the quasigeoid's
// anomaly subtracted (h to H) or added (H to h); refused with
// invalidReferenceSystem (9) when one side has a height part and the other
// none, or a DHDN90 system has one (no official model leads to its
// DHHN92 heights from here).
enum class HeightStep { copy, subtractAnomaly, addAnomaly, refused };
HeightStep heightStep(const CoordinateSystem &source, const CoordinateSystem &target);

class Transformer {
public:
    // `grid` may be null: datum shifts then fail with gridNotInitialised (23).
    explicit Transformer(std::shared_ptr<const Grid> grid = nullptr);
    // A chain of grids, each point shifted by the grid the chain chooses for
    // it (engine/grid_chain.h); null as a null grid.
    explicit Transformer(std::shared_ptr<const GridChain> grids);

    // Replaces the grid or chain (null: none); the next point runs every
    // set-up again, and with it the new grids' ellipsoid checks.
    void setGrid(std::shared_ptr<const Grid> grid);
    void setGrids(std::shared_ptr<const GridChain> grids);
    // The grid setGrid() gave, or the first of the chain; null for none.
    const std::shared_ptr<const Grid> &grid() const { return grid_; }
    // The chain setGrids() gave; null after setGrid().
    const std::shared_ptr<const GridChain> &grids() const { return chain_; }

    // The quasigeoid for conversions between ellipsoidal and normal
    // heights (null: none, and such conversions fail with
    // gridNotInitialised, 23).
    void setQuasigeoid(std::shared_ptr<const VerticalGrid> quasigeoid) {
        quasigeoid_ = std::move(quasigeoid);
    }
    const std::shared_ptr<const VerticalGrid> &quasigeoid() const { return quasigeoid_; }

    // Static use off (true): every point runs every set-up, as
    // setstaticuse(0) asks of the exports.  Results are the same either way.
    void setAlwaysRecompute(bool alwaysRecompute) { state_.alwaysRecompute = alwaysRecompute; }
    bool alwaysRecompute() const { return state_.alwaysRecompute; }

    // Which projection series the points take (geodesy/series_choice.h);
    // exact by default.  Batches run in the lanes with the exact series only.
    void setSeriesChoice(SeriesChoice choice) { state_.series = choice; }
    SeriesChoice seriesChoice() const { return state_.series; }

    // Forgets the kept set-ups: the next point runs every set-up again.
    void forgetSetUps() { state_.cache.forget(); }

    // True: a source coordinate that no point has fails with
    // invalidCoordinates (6): a geographic latitude beyond +-90 degrees,
    // and a UTM easting whose millions name no zone from 1 to 60 (an
    // easting without its zone number is read as zone 0, whose meridian,
    // -183 degrees, lies beyond the date line).  False (the default): they
    // are taken as coordtransbeta() takes them, and projected as the
    // series give.
    void setRefuseImpossibleCoordinates(bool refuse) { refuseImpossible_ = refuse; }

    // One point, as coordtransbeta(): x and y in metres (easting with its
    // strip number as the system says) or decimal degrees (longitude
    // first).  Returns ErrorCode::none with xT, yT written, or the error
    // with 0.0 and 0.0 written.
    ErrorCode transform(const CoordinateSystem &source, const CoordinateSystem &target,
                        double xS, double yS, double &xT, double &yT);

    // The same with a height: zS in metres in the source's height system,
    // zT in the target's (heightStep()).  The plan coordinates are those of
    // the call above, bit for bit.  Besides its errors: 9 for heights that
    // cannot be converted between these systems, 23 without the quasigeoid
    // it needs, 24 for a point outside the quasigeoid or in a cell of it
    // without values (a point whose plan coordinates fail too gets their
    // error, as in the batch); a failed point gets 0.0 for all three.
    ErrorCode transform(const CoordinateSystem &source, const CoordinateSystem &target,
                        double xS, double yS, double zS, double &xT, double &yT, double &zT);

    // The grid that shifted the point of the last call above: its index in
    // the chain (0 for a grid given alone), or -1 when that point needed no
    // datum shift or failed.
    int gridUsed() const { return gridUsed_; }

    // The same in coordtransbeta()'s own numbers, latitudes unchecked.
    ErrorCode transform(const TransformRequest &request, CoordPair &result) {
        return transformCoordinate(state_, request, result);
    }

    // `count` points from xS, yS into xT, yT (which may be xS, yS).  status
    // (may be null) receives each point's ErrorCode as a number, 0 for
    // success; a failed point gets 0.0 and 0.0.  gridUsed (may be null)
    // receives each point's grid as gridUsed() gives it.  Returns the number
    // of failed points.  Each point's result is the one transform() gives.
    std::size_t transform(const CoordinateSystem &source, const CoordinateSystem &target,
                          std::size_t count, const double *xS, const double *yS, double *xT,
                          double *yT, uint16_t *status, int16_t *gridUsed = nullptr);

    // The same with heights, zS into zT (which may be zS), each point as
    // the per-point call with a height gives it.  The plan coordinates run
    // as in the call above; the heights take a pass of their own over each
    // part of the batch.
    std::size_t transform(const CoordinateSystem &source, const CoordinateSystem &target,
                          std::size_t count, const double *xS, const double *yS, const double *zS,
                          double *xT, double *yT, double *zT, uint16_t *status,
                          int16_t *gridUsed = nullptr);

    // The parameter cache, for the exports' tests.
    const ParameterCache &parameterCache() const { return state_.cache; }

    // How many points of this Transformer's batches the lanes gave and how
    // many the per-point code did, so that tests and benchmarks know which
    // path they exercised.
    struct PathCounts {
        std::size_t lanes = 0;
        std::size_t perPoint = 0;
    };
    const PathCounts &pathCounts() const { return pathCounts_; }

private:
    // The error of a point of `source` that setRefuseImpossibleCoordinates()
    // refuses, else none; a refused point's outputs are zeros, as for any
    // failure.
    ErrorCode refused(const CoordinateSystem &source, double x, double y, double &xT,
                      double &yT);
    // The batch, its coordinates unchecked: in the lanes where they can take it.
    std::size_t transformRun(const CoordinateSystem &source, const CoordinateSystem &target,
                             std::size_t count, const double *xS, const double *yS, double *xT,
                             double *yT, uint16_t *status, int16_t *gridUsed);
    // The same, point by point.
    std::size_t transformEach(const CoordinateSystem &source, const CoordinateSystem &target,
                              std::size_t count, const double *xS, const double *yS, double *xT,
                              double *yT, uint16_t *status, int16_t *gridUsed);
    // Fills `plan` for a batch from `source` to `target`, and gives false
    // when a set-up fails, or a grid's nodes are served where the lanes
    // cannot read them: then the per-point code takes the batch.
    bool planLanes(const CoordinateSystem &source, const CoordinateSystem &target,
                   LanePlan &plan);
    // The grid of a point that took `error`, between `source` and `target`.
    int gridOf(ErrorCode error, bool datumShift) const {
        return error != ErrorCode::none || !datumShift ? -1 : state_.chain ? state_.gridUsed : 0;
    }

    // The ETRS89 geographic position of `count` source points where the
    // height's anomaly is read, when neither side is geographic, with each
    // point's error (or 0) in `status` where that is not null.
    void heightPositions(const CoordinateSystem &source, std::size_t count, const double *xS,
                         const double *yS, double *longitude, double *latitude,
                         uint16_t *status = nullptr);
    // The batch's plan coordinates between two projected ETRS89 systems
    // from the positions heightPositions() gave (`positionStatus` their
    // errors): the same bits and errors as the batch call without heights.
    // `planX` and `planY` are scratch of `count` values.
    std::size_t planFromPositions(const CoordinateSystem &source, const CoordinateSystem &target,
                                  std::size_t count, const double *xS, const double *yS,
                                  const double *longitude, const double *latitude,
                                  const uint16_t *positionStatus, double *planX, double *planY,
                                  double *xT, double *yT, uint16_t *status, int16_t *gridUsed);

    std::shared_ptr<const Grid> grid_;
    std::shared_ptr<const GridChain> chain_;
    std::shared_ptr<const VerticalGrid> quasigeoid_;
    // Projects points of a projected source back for their heights'
    // positions, with set-ups of its own so that the plan's stay kept.
    std::unique_ptr<Transformer> positions_;
    // A batch's part of anomalies and positions, and of its statuses.
    std::vector<double> heightScratch_;
    std::vector<uint16_t> planStatus_, positionStatus_, heightStatus_;
    PipelineState state_;
    bool refuseImpossible_ = false;
    int gridUsed_ = -1;
    // The sub-grids of the grid, or of every grid of the chain in its
    // order, as the lanes search them; filled at the first batch that
    // shifts.
    std::vector<LaneSubGrid> laneSubGrids_;
    bool laneSubGridsFilled_ = false;
    bool laneSubGridsServed_ = false;  // every sub-grid's nodes readable by the lanes
    PathCounts pathCounts_;
};

// The meridian convergence (degrees: the bearing of grid north, clockwise
// from true north) and the point scale factor of the exact projection of
// `target`, a Gauss-Krueger or UTM system, at `count` points given in it as
// transform() writes them.  A point whose easting does not read in `target`
// (or is not finite) gets NaN for both.  Returns the number of such points;
// every point fails when `target` is not projected.
std::size_t gridFactors(const CoordinateSystem &target, std::size_t count, const double *x,
                        const double *y, double *convergence, double *scale);

// The fewest points transformInParallel() gives a thread of its own:
// parts below a few thousand points cost more to hand out than they save.
inline constexpr std::size_t minimumPointsPerThread = 4096;

// Transforms `count` points as Transformer::transform does, split into
// `threads` contiguous parts, each run by its own Transformer on `grids`
// (null: none), in `threads` threads counting the calling one.  Threads
// that the system refuses to start leave their parts to those that
// started (at worst the calling thread does all).  `threads` 0 means one
// per hardware thread.  `refuseImpossible` as Transformer's
// setRefuseImpossibleCoordinates().
// Returns the number of failed points.
std::size_t transformInParallel(const std::shared_ptr<const GridChain> &grids,
                                const CoordinateSystem &source, const CoordinateSystem &target,
                                std::size_t count, const double *xS, const double *yS,
                                double *xT, double *yT, uint16_t *status,
                                unsigned threads = 0, bool refuseImpossible = false,
                                int16_t *gridUsed = nullptr);
// The same with heights (zS, zT null: none) through `quasigeoid` (may be
// null when no conversion needs it).
std::size_t transformInParallel(const std::shared_ptr<const GridChain> &grids,
                                const std::shared_ptr<const VerticalGrid> &quasigeoid,
                                const CoordinateSystem &source, const CoordinateSystem &target,
                                std::size_t count, const double *xS, const double *yS,
                                const double *zS, double *xT, double *yT, double *zT,
                                uint16_t *status, unsigned threads = 0,
                                bool refuseImpossible = false, int16_t *gridUsed = nullptr);

}  // namespace tolvex
