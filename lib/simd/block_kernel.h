// SPDX-License-Identifier: MIT
// The batch path's kernel: the pipeline (input check, inverse projection,
// datum shift, forward projection, snap-back, result check) on a block of
// points at once, one point per lane.  One template for every level; each
// level's file instantiates it with its lane type (lanes_*.h, two registers
// of them side by side through lanes_doubled.h):
//
//   width          points per block
//   Real, Mask     a lane of doubles with + - * / and the ordered
//                  comparisons < <= > >= == (giving a Mask), fabs and sqrt
//                  found by argument-dependent lookup, converted from double
//   load, storeWhere, toArray, floor, select, none, both, either, negate,
//   bits, gatherFloatPairs as lanes_scalar.h describes them
//
// Every lane does the per-point code's operations in the per-point code's
// order (the arithmetic itself is shared: tm_exact_series.h, bilinear.h,
// sine_cosine.h, elementary_functions.h), so a lane's result is the
// per-point result to the last bit.  The lanes project with the exact
// series only, as the engine's users do; a Transformer that keeps the
// exports' classical series stays per point.  Where the per-point code branches, a lane computes both sides and
// selects; where it fails or takes a rare road, the lane is dropped and the
// point left to the per-point code: an input out of range or not finite, an
// easting without its strip or more than 2,100 km from the meridian, a strip
// too far, an angle for the wide sine
// and cosine, a latitude outside 34.5 to 67.7 degrees (the lanes' arctangent
// takes the tangents between), a longitude beyond 2^50 degrees, a point outside every
// sub-grid or a cell outside the node range, a node block on file that is
// damaged or cannot be read, a result not finite.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "geodesy/angle_reduction.h"
#include "geodesy/reference_systems.h"
#include "geodesy/sine_cosine.h"
#include "geodesy/elementary_functions.h"
#include "geodesy/tm_exact_series.h"
#include "ntv2/bilinear.h"
#include "ntv2/node_cache.h"
#include "ntv2/ntv2_format.h"
#include "pipeline/coord_trans.h"
#include "simd/lane_plan.h"

namespace tolvex::simd {

// A lane type as the exact series asks for it (tm_exact_series.h): the
// sine, cosine and exponential of the near kernels, and which lanes stayed
// where those serve.  Arguments beyond are made harmless; their lanes go to
// the per-point code.
template <class L>
struct LaneSeries : L {
    using Real = typename L::Real;
    using Mask = typename L::Mask;
    static SineCosine<Real> sineCosine(const Real &angle) {
        return sineCosineOfReduced(reduceNearAngle(angle));
    }
    // The exponential only of the small arguments real eastings give; a
    // lane beyond gets nonsense and is dropped.
    static Real exponential(const Real &x) { return exponentialOfSmall<L>(x); }
    static Mask serves(const Real &angle, const Real &exponent) {
        using std::fabs;
        return L::both(fabs(angle) < nearAngleLimit, exponent <= elementary::smallExponentLimit);
    }
    static constexpr bool everyDouble = false;
    // The lanes take only the small corrections and longitudes, which every
    // real point has.
    static Real arctangentOfSmall(const Real &x) { return tolvex::arctangentOfSmall<L>(x); }
    // And the tangents of latitudes between 34.5 and 67.7 degrees.
    static Real arctangentOfModerate(const Real &x) { return tolvex::arctangentOfModerate<L>(x); }
    static Mask moderate(const Real &x) {
        using std::fabs;
        return L::both(fabs(x) >= 0.6875, fabs(x) < 2.4375);
    }
    static Mask small(const Real &xiCorrection, const Real &etaCorrection, const Real &ratio) {
        using std::fabs;
        return L::both(L::both(fabs(xiCorrection) <= exact_series::smallCorrection,
                               fabs(etaCorrection) <= exact_series::smallCorrection),
                       fabs(ratio) < 0.4375);
    }
};

template <class L>
class BlockKernel {
public:
    using Real = typename L::Real;
    using Mask = typename L::Mask;
    static constexpr unsigned width = L::width;

    // Transforms points [0, count) where it can: writes xT[i], yT[i] of
    // each such point and sets bit i of `redo` (64 points to a word) for
    // every other, whose xT[i], yT[i] keep their bytes.  xT, yT may be xS,
    // yS.  gridUsed (may be null) receives, for each point transformed, the
    // grid of the sub-grid that shifted it (-1 without a shift).
    static void run(const LanePlan &plan, std::size_t count, const double *xS, const double *yS,
                    double *xT, double *yT, uint64_t *redo, int16_t *gridUsed) {
        for (std::size_t word = 0; word < (count + 63) / 64; ++word) redo[word] = 0;
        double which[passBlocks * width];
        double *whichOut = gridUsed && plan.shift ? which : nullptr;
        unsigned kept[passBlocks];
        std::size_t i = 0;
        while (i + width <= count) {
            const unsigned blocks =
                static_cast<unsigned>(std::min<std::size_t>(passBlocks, (count - i) / width));
            chunk(plan, blocks, xS + i, yS + i, xT + i, yT + i, whichOut, kept);
            for (unsigned b = 0; b < blocks; ++b, i += width) {
                const uint64_t left = ~uint64_t{kept[b]} & allLanes;
                redo[i / 64] |= left << (i % 64);
                if (gridUsed)
                    writeGrids(plan, kept[b], whichOut ? whichOut + b * width : nullptr,
                               gridUsed + i, width);
            }
        }
        if (i == count) return;
        // The points after the last whole block, in a block filled up with
        // copies of the last of them.
        double x[width], y[width], xOut[width], yOut[width];
        for (unsigned j = 0; j < width; ++j) {
            x[j] = xS[i + j < count ? i + j : count - 1];
            y[j] = yS[i + j < count ? i + j : count - 1];
        }
        chunk(plan, 1, x, y, xOut, yOut, whichOut, kept);
        if (gridUsed) writeGrids(plan, kept[0], whichOut, gridUsed + i, count - i);
        for (unsigned j = 0; i + j < count; ++j) {
            if (kept[0] >> j & 1) {
                xT[i + j] = xOut[j];
                yT[i + j] = yOut[j];
            } else {
                redo[(i + j) / 64] |= uint64_t{1} << ((i + j) % 64);
            }
        }
    }

private:
    // `redo` words hold whole blocks.
    static_assert(width < 32 && 64 % width == 0);
    static constexpr unsigned allLanes = (1u << width) - 1;
    static constexpr double int32Min = -2147483648.0;
    static constexpr double int32Max = 2147483647.0;
    // Below this the strip remainder comes from a quotient's truncation
    // (stripRemainder() in rounding.h); longitudes beyond are the per-point
    // code's, which takes the general remainder there.
    static constexpr double maxLaneLongitude = 0x1p50;

    // The grids of the kept lanes among the first `count` of a block, from
    // the sub-grid indices `which` (null: no shift, so no grid).
    static void writeGrids(const LanePlan &plan, unsigned kept, const double *which,
                           int16_t *gridUsed, std::size_t count) {
        for (unsigned j = 0; j < count; ++j) {
            if (!(kept >> j & 1)) continue;
            gridUsed[j] = which ? plan.subGrids[static_cast<std::size_t>(which[j])].grid
                                : int16_t{-1};
        }
    }

    static constexpr unsigned passBlocks = 8;

    // `blocks` blocks of points, one stage after another over all of them,
    // so that each stage's code stays in the instruction cache.
    static void chunk(const LanePlan &plan, unsigned blocks, const double *xS, const double *yS,
                      double *xT, double *yT, double *which, unsigned *kept) {
        using std::fabs;
        Real x[passBlocks], y[passBlocks], first[passBlocks], second[passBlocks];
        Mask keep[passBlocks];
        for (unsigned b = 0; b < blocks; ++b) {
            x[b] = L::load(xS + b * width);
            y[b] = L::load(yS + b * width);
            keep[b] = L::both(L::both(isFinite(x[b]), isFinite(y[b])),
                              L::both(x[b] <= maxSourceX, y[b] <= maxSourceY));
            first[b] = x[b];
            second[b] = y[b];
        }
        if (plan.inverse) inversePass(plan, blocks, first, second, keep);
        if (plan.shift) shiftPass(plan, blocks, first, second, keep, which);
        if (plan.forward) forwardPass(plan, blocks, first, second, keep);
        for (unsigned b = 0; b < blocks; ++b) {
            if (plan.snapBack) {
                const Real scaled = fabs(first[b]) * snapBackTolerance;
                const Real tolerance =
                    L::select(scaled > snapBackTolerance, scaled, snapBackTolerance);
                const Mask back = fabs(first[b] - x[b]) <= tolerance;
                first[b] = L::select(back, x[b], first[b]);
                second[b] = L::select(back, y[b], second[b]);
            }
            keep[b] = L::both(keep[b], L::both(isFinite(first[b]), isFinite(second[b])));
            L::storeWhere(keep[b], xT + b * width, first[b]);
            L::storeWhere(keep[b], yT + b * width, second[b]);
            kept[b] = L::bits(keep[b]);
        }
    }

    [[gnu::noinline, gnu::flatten]] static void inversePass(const LanePlan &plan, unsigned blocks,
                                                            Real *first, Real *second, Mask *keep) {
        for (unsigned b = 0; b < blocks; ++b)
            keep[b] = L::both(keep[b], inverse(plan, first[b], second[b]));
    }

    [[gnu::noinline, gnu::flatten]] static void shiftPass(const LanePlan &plan, unsigned blocks,
                                                          Real *first, Real *second, Mask *keep,
                                                          double *which) {
        for (unsigned b = 0; b < blocks; ++b)
            if (L::bits(keep[b]) != 0)
                keep[b] = L::both(keep[b], shift(plan, keep[b], first[b], second[b],
                                                 which ? which + b * width : nullptr));
    }

    [[gnu::noinline, gnu::flatten]] static void forwardPass(const LanePlan &plan, unsigned blocks,
                                                            Real *first, Real *second, Mask *keep) {
        for (unsigned b = 0; b < blocks; ++b)
            if (L::bits(keep[b]) != 0) keep[b] = L::both(keep[b], forward(plan, first[b], second[b]));
    }

    // x - x is zero for every finite x and NaN otherwise.
    static Mask isFinite(const Real &x) { return x - x == 0.0; }

    // wholeTowardZero() of rounding.h: a zero result is +0.
    static Real wholeTowardZero(const Real &x) {
        return L::select(x < 0.0, 0.0 - L::floor(0.0 - x), L::floor(x) + 0.0);
    }

    // stripRemainder() of rounding.h below 2^50, both signs selected.
    static Real stripRemainder(const Real &x, double w) {
        const Real r = x - wholeTowardZero(x / w) * w;
        const Real ofPositive = L::select(r < 0.0, r + w, L::select(r >= w, r - w, r));
        Real ofNegative = L::select(r > 0.0, r - w, L::select(r <= -w, r + w, r));
        ofNegative = L::select(ofNegative < 0.0, ofNegative + w, -0.0);
        return L::select(x > 0.0, ofPositive, L::select(x == 0.0, x, ofNegative));
    }

    // projectInverse() of tm_inverse.cpp: easting and northing to longitude
    // and latitude.
    static Mask inverse(const LanePlan &plan, Real &first, Real &second) {
        using std::fabs;
        const ProjectionConstants &k = plan.inverseParameters.k;
        const Real x = first;
        Mask ok = L::negate(L::none());
        Real centralMeridian;
        Real xOffset;
        if (plan.eastingStrip == EastingStrip::givenWithoutNumber) {
            centralMeridian = plan.givenStrip * k.stripWidth + k.baseMeridian;
            xOffset = x - k.falseEasting;
        } else {
            ok = x >= 0.0;
            const Real millions = wholeTowardZero(x * stripNumberPerMetre);
            if (plan.eastingStrip == EastingStrip::millions) {
                centralMeridian = millions * k.stripWidth + k.baseMeridian;
                // unitRemainder(): x is below 2^40 here.
                Real r = x - millions * metresPerStripNumber;
                r = L::select(r < 0.0, r + metresPerStripNumber,
                              L::select(r >= metresPerStripNumber, r - metresPerStripNumber, r));
                xOffset = r - k.falseEasting;
            } else {
                ok = L::both(ok, fabs(plan.givenStrip - millions) <= maxStripOffset);
                centralMeridian = plan.givenStrip * k.stripWidth + k.baseMeridian;
                xOffset = x - plan.givenStrip * metresPerStripNumber - k.falseEasting;
            }
        }
        Mask near;
        const GeographicCoordinates<Real> geographic = exactInverseSeries<LaneSeries<L>>(
            k, xOffset, second, centralMeridian, near);
        ok = L::both(ok, near);
        first = L::select(geographic.longitude > 180.0, geographic.longitude - 360.0,
                          geographic.longitude);
        second = geographic.latitude;
        return ok;
    }

    // projectForward() of tm_forward.cpp: longitude and latitude to easting
    // and northing.
    static Mask forward(const LanePlan &plan, Real &first, Real &second) {
        using std::fabs;
        const ForwardParameters &p = plan.forwardParameters;
        const ProjectionConstants &k = p.k;
        const double w = k.stripWidth;
        const Real lambda = first;
        Mask ok = fabs(lambda) < maxLaneLongitude;

        // Natural strip: d / w rounded to nearest, halves away from zero.
        const Real d = lambda - k.baseMeridian;
        Real strip = wholeTowardZero(d / w);
        const Real r = fabs(d - w * strip);
        const Real rest = fabs(r - w);
        const Mask tie = r == rest;
        strip = L::select(r >= rest, strip + L::select(d >= 0.0, 1.0, -1.0), strip);
        strip = L::select(strip < 1.0, strip + p.stripCount,
                          L::select(strip > p.stripCount, strip - p.stripCount, strip));

        Real stripUsed = strip;
        Real stripOffset = 0.0;
        if (plan.requestedStrip != 0.0) {
            const Real diff = plan.requestedStrip - strip;
            const Mask near = fabs(diff) <= maxStripOffset;
            const Mask nearBelow = fabs(diff - p.stripCount) <= maxStripOffset;
            const Mask nearAbove = fabs(diff + p.stripCount) <= maxStripOffset;
            ok = L::both(ok, L::either(near, L::either(nearBelow, nearAbove)));
            stripOffset = L::select(near, diff,
                                    L::select(nearBelow, diff - p.stripCount, diff + p.stripCount));
            stripUsed = plan.requestedStrip;
        }

        const Real u = stripRemainder(lambda, w);
        Real dLambda0 = L::select(u < w * 0.5, u - p.baseOffset, p.baseOffset + (u - w));
        // A tie west of the base meridian went to the western strip.
        dLambda0 = L::select(L::both(tie, d < 0.0), w * 0.5, dLambda0);
        const Real dLambda = dLambda0 - w * stripOffset;
        const Real B = second / degreesPerRadian;
        const Real l = dLambda / degreesPerRadian;
        ok = L::both(ok, fabs(B) < nearAngleLimit);
        Mask near;
        const GridCoordinates<Real> grid = exactForwardSeries<LaneSeries<L>>(
            k, sineCosineOfReduced(reduceNearAngle(B)), l, near);
        ok = L::both(ok, near);
        first = plan.withStripNumber ? stripUsed * metresPerStripNumber + grid.easting
                                     : grid.easting;
        second = grid.northing;
        return ok;
    }

    // ShiftGrid::shiftPoint() in degrees: the sub-grid of each lane, then
    // its evaluations, one pass per sub-grid that lanes of the block lie in.
    static Mask shift(const LanePlan &plan, Mask keep, Real &first, Real &second,
                      double *whichOut) {
        const Real lambdaW0 = first * arcSecondsPerDegree * -1.0;
        const Real phiS0 = second * arcSecondsPerDegree;

        Real which = -1.0;  // index into plan.subGrids
        Mask found = L::none();
        for (std::size_t k = 0; k < plan.subGridCount; ++k) {
            const SubGridHeader &h = plan.subGrids[k].bounds;
            const Mask inside = L::both(L::both(h.sLat <= phiS0, phiS0 < h.nLat),
                                        L::both(h.eLong <= lambdaW0, lambdaW0 < h.wLong));
            const Mask taken = L::both(inside, L::negate(found));
            which = L::select(taken, static_cast<double>(k), which);
            found = L::either(found, taken);
            if (L::bits(L::either(found, L::negate(keep))) == allLanes) break;
        }
        if (whichOut) L::toArray(which, whichOut);

        Mask ok = L::both(keep, found);
        Mask todo = ok;
        Real lambdaW = lambdaW0;
        Real phiS = phiS0;
        while (const unsigned lanes = L::bits(todo)) {
            double indices[width];
            L::toArray(which, indices);
            const double k = indices[std::countr_zero(lanes)];
            const Mask mine = L::both(todo, which == k);
            Real lambdaWOfMine, phiSOfMine;
            const Mask evaluated = evaluate(plan.subGrids[static_cast<std::size_t>(k)],
                                            plan.shiftForward, plan.wholeCells, mine, lambdaW0,
                                            phiS0, lambdaWOfMine, phiSOfMine);
            lambdaW = L::select(mine, lambdaWOfMine, lambdaW);
            phiS = L::select(mine, phiSOfMine, phiS);
            ok = L::both(ok, L::either(L::negate(mine), evaluated));
            todo = L::both(todo, L::negate(mine));
        }
        first = (lambdaW * -1.0) / arcSecondsPerDegree;
        second = phiS / arcSecondsPerDegree;
        return ok;
    }

    // The evaluations of one sub-grid for the lanes in `ok`; gives those
    // whose every cell lies in the node range and whose nodes were at hand.
    static Mask evaluate(const LaneSubGrid &g, bool forward, bool wholeCells, Mask ok,
                         const Real &lambdaW0, const Real &phiS0, Real &lambdaW, Real &phiS) {
        const SubGridHeader &h = g.bounds;
        lambdaW = lambdaW0;
        phiS = phiS0;
        const int evaluations = forward ? forwardEvaluations : inverseEvaluations;
        for (int evaluation = 0; evaluation < evaluations; ++evaluation) {
            const Real x = (lambdaW - h.eLong) / h.longInc;
            const Real y = (phiS - h.sLat) / h.latInc;
            const Real column = L::floor(x);
            const Real row = L::floor(y);
            ok = L::both(ok, L::both(L::both(column >= int32Min, column <= int32Max),
                                     L::both(row >= int32Min, row <= int32Max)));
            const Real fx = x - column;
            const Real fy = y - row;
            if (wholeCells)
                ok = L::both(ok, L::both(L::both(column >= 0.0, row >= 0.0),
                                         L::both(column < g.nodesPerRow - 1.0,
                                                 row < g.rowCount - 1.0)));
            // Exact wherever it passes the test below: a product beyond 2^53
            // leaves the node range by far.
            const Real a = row * g.nodesPerRow + column;
            ok = L::both(ok, L::both(a >= 0.0, (a + g.nodesPerRow) + 1.0 < g.nodeCount));
            if (L::bits(ok) == 0) return ok;

            CellNodes<Real> lat, lon;
            ok = fetchNodes(g, ok, a, lat, lon);
            const CellNodes<Real> weights = cellWeights(fx, fy);
            const Real deltaPhi = interpolateShift(weights, lat);
            const Real deltaLambda = interpolateShift(weights, lon);
            nextEstimate(forward, lambdaW0, phiS0, deltaLambda, deltaPhi, lambdaW, phiS);
        }
        return ok;
    }

    // The shifts of the cells whose south-east node is `a`, for the lanes in
    // `ok`; gives the lanes whose nodes were at hand.
    static Mask fetchNodes(const LaneSubGrid &g, Mask ok, const Real &a, CellNodes<Real> &lat,
                           CellNodes<Real> &lon) {
        if (g.pairedShifts) {
            // Dropped lanes read node 0: every index stays in the table.
            const Real index = L::select(ok, a, 0.0);
            const auto row = static_cast<std::ptrdiff_t>(g.nodesPerRow);
            const float *south = g.pairedShifts;
            const float *north = south + 2 * row;
            L::gatherFloatPairs(south, index, lat.a, lon.a);
            L::gatherFloatPairs(south + 2, index, lat.a1, lon.a1);
            L::gatherFloatPairs(north, index, lat.b, lon.b);
            L::gatherFloatPairs(north + 2, index, lat.c, lon.c);
            return ok;
        }
        // Served from the file: from the blocks cached, the lanes' cells in
        // one call; blocks not yet cached are read for the block of points
        // at once.
        constexpr auto record = static_cast<int64_t>(ntv2::recordSize);
        double node[width];
        L::toArray(a, node);
        int64_t southOffsets[width];
        const unsigned wanted = L::bits(ok);
        for (unsigned lanes = wanted; lanes != 0; lanes &= lanes - 1) {
            const unsigned j = static_cast<unsigned>(std::countr_zero(lanes));
            southOffsets[j] = g.firstNodeOffset + static_cast<int64_t>(node[j]) * record;
        }
        // Row k: the south pair's latitude and longitude shifts of its
        // first node and of the node west of it, then the north pair's.
        // Written for the lanes found; the others get zeros below.
        double shifts[8][width];
        const int64_t rowBytes = static_cast<int64_t>(g.nodesPerRow) * record;
        uint32_t found = g.nodeCache->cachedCells(southOffsets, wanted, rowBytes, shifts[0], width);
        if (found != wanted)
            found |= g.nodeCache->fillCells(southOffsets, wanted & ~found, rowBytes, shifts[0], width);
        static_assert(width < 32, "a lane mask is 32 bits");
        if (found != (1u << width) - 1) {
            for (unsigned j = 0; j < width; ++j)
                if (!(found >> j & 1))
                    for (auto &row : shifts) row[j] = 0.0;
        }
        double fetched[width];
        for (unsigned j = 0; j < width; ++j) fetched[j] = found >> j & 1 ? 1.0 : 0.0;
        lat = {L::load(shifts[0]), L::load(shifts[2]), L::load(shifts[4]), L::load(shifts[6])};
        lon = {L::load(shifts[1]), L::load(shifts[3]), L::load(shifts[5]), L::load(shifts[7])};
        return L::both(ok, L::load(fetched) == 1.0);
    }
};

}  // namespace tolvex::simd
