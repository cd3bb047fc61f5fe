#include "pipeline/coord_trans.h"

#include <cmath>

#include "frame/library_state.h"
#include "geodesy/coord_pair.h"
#include "geodesy/tm_forward.h"
#include "geodesy/tm_inverse.h"
#include "ntv2/datum_shift.h"

namespace tolvex {

namespace {

// Inputs above these are refused; there is no lower bound.
constexpr double maxSourceX = 130000000.0;
constexpr double maxSourceY = 100000000.0;
// Relative (and minimum absolute) tolerance of the round-trip snap-back.
constexpr double snapBackTolerance = 0.000002;

bool isProjected(uint16_t coordSys) {
    return coordSys == coordSysGaussKrueger || coordSys == coordSysUtm;
}

uint16_t mapReferenceSystem(uint16_t refSys) {
    return refSys == refSysWgs84 ? refSysEtrs89 : refSys;
}

// x - x is zero for every finite x and NaN for an infinity or NaN.  Unlike
// std::isfinite it needs no constant, which the per-point path would have to
// reload after every stage call.
bool isFiniteValue(double x) { return x - x == 0.0; }

bool fail(ErrorCode code, double *xT, double *yT) {
    recordError(code);
    *xT = 0.0;
    *yT = 0.0;
    return false;
}

}  // namespace

bool transformCoordinate(const TransformRequest &r, double *xT, double *yT) {
    LibraryState &state = libraryState;
    CoordPair point{r.xS, r.yS};

    // NaN would pass the comparisons below and come back as a "result".
    if (!std::isfinite(r.xS) || !std::isfinite(r.yS) || r.xS > maxSourceX || r.yS > maxSourceY)
        return fail(ErrorCode::invalidCoordinates, xT, yT);

    const uint16_t refSysS = mapReferenceSystem(r.refSysS);
    const uint16_t refSysT = mapReferenceSystem(r.refSysT);
    const bool datumShift = refSysS != refSysT;
    if (datumShift && state.gridFile == nullptr)
        return fail(ErrorCode::gridNotInitialised, xT, yT);

    ParameterCache &cache = state.parameterCache;
    const bool keyChanged = r.coordSysS != cache.lastCoordSysS ||
                            r.coordSysT != cache.lastCoordSysT || refSysS != cache.lastRefSysS ||
                            refSysT != cache.lastRefSysT;
    // Runs of calls with the same systems are the common case; writing back
    // an unchanged key cost them a dozen instructions per point.
    if (keyChanged) [[unlikely]] {
        cache.lastCoordSysS = r.coordSysS;
        cache.lastCoordSysT = r.coordSysT;
        cache.lastRefSysS = refSysS;
        cache.lastRefSysT = refSysT;
    }
    // The stages below read the flag from the cache: a copy kept in a register
    // would be saved and restored around each stage call.
    cache.recompute = state.alwaysRecompute || keyChanged;

    if (isProjected(r.coordSysS)) {
        ErrorCode error = ErrorCode::none;
        if (cache.recompute) error = setUpInverse(r.coordSysS, refSysS, state.inverseParameters);
        if (error == ErrorCode::none)
            error = projectInverse(state.inverseParameters, r.stripS, r.noStripS, point);
        if (error != ErrorCode::none) return fail(error, xT, yT);
    }

    if (datumShift) {
        ErrorCode error = ErrorCode::none;
        if (cache.recompute)
            error = setUpDatumShift(*state.gridFile, refSysS, refSysT, state.shiftForward);
        if (error == ErrorCode::none) error = shiftDatum(*state.gridFile, state.shiftForward, point);
        if (error != ErrorCode::none) return fail(error, xT, yT);
    }

    if (isProjected(r.coordSysT)) {
        ErrorCode error = ErrorCode::none;
        if (cache.recompute) error = setUpForward(r.coordSysT, refSysT, state.forwardParameters);
        if (error == ErrorCode::none)
            error = projectForward(state.forwardParameters, r.stripT, r.noStripT, point);
        if (error != ErrorCode::none) return fail(error, xT, yT);
    }

    // Snap back the round-off of a round trip within one system; a change of
    // strip moves x by hundreds of kilometres and is never snapped back.
    if (!datumShift && r.coordSysS == r.coordSysT) {
        const double tolerance = std::fmax(std::fabs(point.x) * snapBackTolerance, snapBackTolerance);
        if (std::fabs(point.x - r.xS) <= tolerance) point = CoordPair{r.xS, r.yS};
    }

    // Finite but absurd input (a latitude at the pole, an easting thousands
    // of kilometres from its meridian) can drive the series to infinity or
    // NaN; that is no result.
    if (!isFiniteValue(point.x) || !isFiniteValue(point.y))
        return fail(ErrorCode::invalidCoordinates, xT, yT);

    *xT = point.x;
    *yT = point.y;
    return true;
}

}  // namespace tolvex
