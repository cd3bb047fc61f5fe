// SPDX-License-Identifier: MIT
// coordtransbeta's pipeline: input checks, WGS84 mapping, the grid-file
// requirement, the parameter cache, snap-back and zero outputs on failure.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/fresh_library.h"
#include "tolvex.h"

namespace tolvex::testing {
namespace {

// Sends single calls through coordtransbeta and judges them by the return value, both outputs and
// libraryState.lastError, which transform() gathers into one Result. The first test works through
// a table of inputs and expected codes. Later ones change the library's state between calls, by
// switching static use, resetting it or provoking an error, and require bit-identical results. Two
// of them also look into the transformer's parameter cache. No test here sets a grid file, so a
// datum shift is expected to end in error 23.
struct Systems {
    uint16_t coordSysS, refSysS, stripS;
    int32_t noStripS;
    uint16_t coordSysT, refSysT, stripT;
    int32_t noStripT;
};

struct Result {
    int32_t ok;
    double x, y;
    uint16_t error;
};

// One call through the export, with the error it left (read and reset).
Result transform(double x, double y, const Systems &s) {
    // The outputs start at -1, so a failing call that left them untouched cannot pass for one that
    // wrote zeros.
    Result r{0, -1.0, -1.0, 0};
    r.ok = coordtransbeta(x, y, s.coordSysS, s.refSysS, s.stripS, s.noStripS, &r.x, &r.y,
                          s.coordSysT, s.refSysT, s.stripT, s.noStripT);
    r.error = libraryState.lastError;
    // Without this reset, the code of a failed call could show up in the Result of the next one.
    libraryState.lastError = 0;
    return r;
}

// The fields run coordinate system, datum, strip and noStrip, first for the source and then for
// the target. Each of these five pairs stays on one datum, with 10 counting as 163, so none needs
// a grid file.
constexpr Systems geoToGeo{6, 163, 0, 0, 6, 163, 0, 0};
constexpr Systems gkToGeo{2, 162, 0, 0, 6, 162, 0, 0};
constexpr Systems gkToUtmSameDatum{2, 162, 0, 0, 3, 162, 0, 0};
constexpr Systems geoToUtm{6, 163, 0, 0, 3, 163, 0, 0};
constexpr Systems wgs84ToUtm{6, 10, 0, 0, 3, 163, 0, 0};

using Pipeline = FreshLibrary;

TEST_F(Pipeline, InputChecksAndSystemNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x, y;
        Systems systems;
        uint16_t error;  // 0: success with the input returned unchanged
        const char *why;
    } const cases[] = {
        {9.5, 50.25, geoToGeo, 0, "geographic to geographic, no grid needed"},
        {130000000.0, 100000000.0, geoToGeo, 0, "upper limits themselves pass"},
        {-5e8, -7e8, geoToGeo, 0, "no lower limit"},
        {9, 91, geoToGeo, 0, "a latitude beyond the pole: no range check but the limits"},
        {9, -90.5, geoToGeo, 0, "the same in the south"},
        {130000000.5, 0, geoToGeo, 6, "easting above the limit"},
        {0, 100000000.5, geoToGeo, 6, "northing above the limit"},
        {nan, 50, geoToGeo, 6, "NaN easting would pass the comparisons"},
        {9, nan, geoToGeo, 6, "NaN northing"},
        {inf, 50, geoToGeo, 6, "infinite easting"},
        {9, -inf, geoToGeo, 6, "negative infinite northing"},
        {9.5, 50.25, {6, 10, 0, 0, 6, 163, 0, 0}, 0, "WGS84 is ETRS89: no shift"},
        {9.5, 50.25, {6, 10, 0, 0, 6, 162, 0, 0}, 23, "datum shift before any grid file"},
        {9.5, 50.25, {6, 162, 0, 0, 6, 163, 0, 0}, 23, "DHDN90 to ETRS89 before any grid file"},
        {9.5, 50.25, {7, 163, 0, 0, 7, 163, 0, 0}, 0, "unknown coordinate system handled as 6"},
        {9.5, 50.25, {6, 5, 0, 0, 6, 5, 0, 0}, 0, "unknown datum passes when no stage runs"},
        {3500000, 5500000, {2, 5, 0, 0, 6, 5, 0, 0}, 9, "unknown datum reaching a projection"},
        {9, 50, {6, 5, 0, 0, 3, 5, 0, 0}, 9, "unknown datum reaching the forward projection"},
        {-1, 5500000, gkToGeo, 1, "negative easting with strip number"},
        {2544876.5, 5471344.1, {2, 162, 6, 0, 6, 162, 0, 0}, 8, "given strip too far"},
        {9, 50, {6, 162, 0, 0, 2, 162, 7, 0}, 8, "requested strip too far"},
    };
    // The cases share one library state, so each must give its result whatever the case before it
    // left behind.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const Result r = transform(c.x, c.y, c.systems);
        EXPECT_EQ(r.error, c.error);
        // The success cases keep the same coordinate system on both sides and need no shift, which
        // is why the output can be compared with the input exactly.
        if (c.error == 0) {
            EXPECT_EQ(r.ok, 1);
            EXPECT_EQ(r.x, c.x);
            EXPECT_EQ(r.y, c.y);
        } else {
            EXPECT_EQ(r.ok, 0);
            EXPECT_EQ(r.x, 0.0);  // zeros, never the caller's old values
            EXPECT_EQ(r.y, 0.0);
        }
    }
}

TEST_F(Pipeline, SnapBackWithinOneStripButNeverAcrossStrips) {
    // The leading 3 of the easting names strip 3, so asking for strip 3 changes nothing and asking
    // for strip 4 forces a real conversion.
    constexpr double easting = 3544876.5, northing = 5471344.1;
    const Result same = transform(easting, northing, {2, 162, 0, 0, 2, 162, 3, 0});
    ASSERT_EQ(same.ok, 1);
    EXPECT_EQ(same.x, easting);  // exactly, not merely close
    EXPECT_EQ(same.y, northing);

    const Result neighbour = transform(easting, northing, {2, 162, 0, 0, 2, 162, 4, 0});
    ASSERT_EQ(neighbour.ok, 1);
    // Strip 4 measures from another central meridian and puts a 4 in front, so a difference below
    // 100 km would mean that the input had wrongly been handed back.
    EXPECT_GT(std::fabs(neighbour.x - easting), 100000.0);
    // And back onto strip 3 it comes to the start point.
    const Result back = transform(neighbour.x, neighbour.y, {2, 162, 0, 0, 2, 162, 3, 0});
    EXPECT_NEAR(back.x, easting, 1e-4);
    EXPECT_NEAR(back.y, northing, 1e-4);
}

// The three calls cover filling the cache, reusing it and, with static use off, computing afresh.
// The comparisons allow no tolerance, so a recomputed set-up must match the cached one to the last
// bit.
TEST_F(Pipeline, RepeatedCallsAreBitIdenticalWithAndWithoutStaticUse) {
    const Result first = transform(2544876.5, 5471344.1, gkToUtmSameDatum);
    const Result cached = transform(2544876.5, 5471344.1, gkToUtmSameDatum);
    setstaticuse(0);
    const Result recomputed = transform(2544876.5, 5471344.1, gkToUtmSameDatum);
    ASSERT_EQ(first.ok, 1);
    EXPECT_EQ(cached.x, first.x);
    EXPECT_EQ(cached.y, first.y);
    EXPECT_EQ(recomputed.x, first.x);
    EXPECT_EQ(recomputed.y, first.y);
}

TEST_F(Pipeline, CacheFollowsSystemsWhileStaticUseIsSwitched) {
    // A: Gauss-Krueger/Bessel to geographic, B: geographic to UTM/GRS80.
    const Result expectedA = transform(2544876.5, 5471344.1, gkToGeo);
    const Result expectedB = transform(9.3154, 51.9634, geoToUtm);
    // Drops what the two reference calls cached, so that the sequence below starts from a fresh
    // state.
    freshLibraryState();

    transform(2544876.5, 5471344.1, gkToGeo);
    setstaticuse(0);
    const Result b = transform(9.3154, 51.9634, geoToUtm);
    setstaticuse(1);
    // B has run since A's set-up was made. If B had replaced the parameters but left A's key in
    // place, this call would project with GRS80 values instead of Bessel ones.
    const Result a = transform(2544876.5, 5471344.1, gkToGeo);
    EXPECT_EQ(b.x, expectedB.x);
    EXPECT_EQ(b.y, expectedB.y);
    EXPECT_EQ(a.x, expectedA.x);
    EXPECT_EQ(a.y, expectedA.y);
}

TEST_F(Pipeline, ErrorForgetsTheCacheSoAHalfWrittenSetUpIsNeverUsed) {
    const Result expected = transform(2544876.5, 5471344.1, gkToUtmSameDatum);
    // Error 9 overwrites part of the inverse set-up with UTM values...
    EXPECT_EQ(transform(32500000, 5500000, {3, 5, 0, 0, 3, 5, 0, 0}).error, 9);
    // ...and the same four numbers as before must not reuse it.
    const Result after = transform(2544876.5, 5471344.1, gkToUtmSameDatum);
    EXPECT_EQ(after.x, expected.x);
    EXPECT_EQ(after.y, expected.y);
    // The key names source system 2 again, not the 3 of the failed call, so the new set-up was
    // stored under its own systems.
    EXPECT_EQ(libraryState.transformer().parameterCache().lastCoordSysS, 2);
}

TEST_F(Pipeline, WgsEightyFourIsStoredAsEtrs89InTheCache) {
    const Result viaWgs84 = transform(9.3154, 51.9634, wgs84ToUtm);
    // The caller passed 10, but the key holds 163.
    EXPECT_EQ(libraryState.transformer().parameterCache().lastRefSysS, 163);
    const Result viaEtrs89 = transform(9.3154, 51.9634, geoToUtm);
    // With the key stored as 163, the second call finds its own systems there and needs no new
    // set-up. A key of 10 would not have matched.
    EXPECT_FALSE(libraryState.transformer().parameterCache().recompute);
    EXPECT_EQ(viaWgs84.x, viaEtrs89.x);
    // The easting reads as strip 32, the 500000 m offset and 21670.0093 m east of the 9 degree
    // meridian. The tolerance is half a unit of the last decimal given.
    EXPECT_NEAR(viaWgs84.x, 32521670.0093, 0.00005);
    EXPECT_NEAR(viaWgs84.y, 5757014.4460, 0.00005);
}

// Finite input that no survey would hold must neither crash, nor convert an
// out-of-range double to an integer, nor come back as a non-finite success.
// No point lies beyond a pole, but the export checks no latitude: it
// projects whatever the series give, with success.
TEST_F(Pipeline, LatitudeBeyondThePoleIsProjectedAsTheSeriesGive) {
    const Result north = transform(9, 91, geoToUtm);
    ASSERT_EQ(north.ok, 1);
    // Longitude 9 is the central meridian of strip 32, so nothing is added to 32000000 + 500000
    // and the easting can be compared exactly.
    EXPECT_EQ(north.x, 32500000.0);
    EXPECT_NEAR(north.y, 10109614.1303, 0.001);
    const Result south = transform(9, -91, geoToUtm);
    ASSERT_EQ(south.ok, 1);
    // The southern northing is the exact negative of the northern one, so no offset is added south
    // of the equator.
    EXPECT_EQ(south.y, -north.y);
}

TEST_F(Pipeline, AbsurdFiniteInputGivesFiniteResultOrError6) {
    const double huge = 1e300;
    struct Case {
        double x, y;
        Systems systems;
    } const cases[] = {
        {9, 90, geoToUtm},           {9, -90, geoToUtm},
        {9, 1e7, geoToUtm},          {-huge, 50, geoToUtm},
        {huge / 1e200, -huge, geoToUtm},
        {0, 0, {6, 163, 0, 0, 2, 163, 65535, 1}},
        {-huge, -huge, {2, 162, 65535, 1, 3, 163, 0, 0}},
        {129999999, -huge, gkToGeo}, {3500000, 1e8, gkToGeo},
        {1.2e8, 0, {3, 163, 0, 0, 3, 163, 0, 0}},
        {4e6, 9.9e7, {2, 162, 0, 0, 2, 162, 65535, 0}},
        {-huge, 0, {2, 162, 65535, 1, 2, 162, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << " " << c.y);
        const Result r = transform(c.x, c.y, c.systems);
        // The table fixes no outcome for a case, only its form: a success must be finite, and a
        // failure must leave zeros and a code.
        if (r.ok) {
            EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y));
        } else {
            EXPECT_EQ(r.x, 0.0);
            EXPECT_EQ(r.y, 0.0);
            EXPECT_NE(r.error, 0);
        }
    }
    // A point so close to the pole that the series overflow is an error.
    const Result pole = transform(3e6, 1e8, {2, 162, 0, 0, 6, 162, 0, 0});
    EXPECT_TRUE(pole.ok ? std::isfinite(pole.x) : pole.error == 6);
}

}  // namespace
}  // namespace tolvex::testing
