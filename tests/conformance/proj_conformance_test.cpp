// SPDX-License-Identifier: MIT
// coordtransbeta against PROJ, the independent reference, on every path a
// caller takes, over points spread over Germany and its neighbours.  A point
// starts as geographic coordinates on the source datum; PROJ makes the
// source coordinate from it and then transforms that coordinate on its own
// (inverse transverse Mercator, BeTA2007 grid shift, transverse Mercator),
// and the library must agree within a tenth of a millimetre in projected and
// 1e-9 degrees in geographic results.
//
// The library evaluates the classical Gauss-Krueger series, PROJ the exact
// transverse Mercator.  Their difference is about 0.02 mm on the central
// meridian (the library's meridian-arc series) and grows with the distance
// from it: 0.1 mm and 1e-9 degrees are reached near 5 and 4 degrees.  A point
// computed on a requested neighbouring strip therefore stays within 3 degrees
// (Gauss-Krueger: always so) or 3.75 degrees (UTM: points within 0.75 degree
// of the zone edge) of the meridian used.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "proj_reference.h"
#include "tolvex.h"

namespace tolvex::testing {
namespace {

const std::string beta2007Path = BETA2007_GRID;

constexpr uint16_t gaussKrueger = 2;
constexpr uint16_t utm = 3;
constexpr uint16_t geographic = 6;
constexpr uint16_t dhdn90 = 162;
constexpr uint16_t etrs89 = 163;

constexpr double projectedTolerance = 1e-4;   // metres
constexpr double geographicTolerance = 1e-9;  // degrees
constexpr double metresPerStripNumber = 1000000.0;
// How far from the meridian used a point on a requested UTM zone may lie.
constexpr double maxUtmOffset = 3.75;
constexpr int pointsPerPath = 400;

enum class StripChoice {
    natural,    // strip 0: the library picks it, the easting carries its number
    neighbour,  // the adjacent strip on the side nearer the point, named with no strip number
};

struct System {
    uint16_t coordSys;
    uint16_t refSys;
    StripChoice strip = StripChoice::natural;
};

// Degrees east and north.
struct Region {
    double west, east, south, north;
};

// Inside the BeTA2007 grid (5.5 to 15.67 east, 47 to 55.3 north) with room
// for the inverse shift's estimates.
constexpr Region gridRegion{5.7, 15.4, 47.2, 55.1};
// Germany with its neighbours: Gauss-Krueger strips 1 to 6, UTM zones 31 to 34.
// It starts at 3 degrees east, where strip 1's neighbour nearer the point is
// strip 2: strip 0 would ask for the natural strip instead.
constexpr Region neighbourRegion{3.0, 19.5, 45.5, 56.0};

struct Path {
    const char *name;
    System source, target;
    Region region;
};

const Path paths[] = {
    {"GaussKruegerDhdn90ToUtmEtrs89", {gaussKrueger, dhdn90}, {utm, etrs89}, gridRegion},
    {"GaussKruegerDhdn90ToUtmEtrs89NeighbourZone",
     {gaussKrueger, dhdn90}, {utm, etrs89, StripChoice::neighbour}, gridRegion},
    {"UtmEtrs89ToGaussKruegerDhdn90", {utm, etrs89}, {gaussKrueger, dhdn90}, gridRegion},
    {"UtmEtrs89ToGaussKruegerDhdn90NeighbourStrip",
     {utm, etrs89}, {gaussKrueger, dhdn90, StripChoice::neighbour}, gridRegion},
    {"UtmEtrs89NeighbourZoneToGaussKruegerDhdn90",
     {utm, etrs89, StripChoice::neighbour}, {gaussKrueger, dhdn90}, gridRegion},
    {"GeographicDhdn90ToEtrs89", {geographic, dhdn90}, {geographic, etrs89}, gridRegion},
    {"GeographicEtrs89ToDhdn90", {geographic, etrs89}, {geographic, dhdn90}, gridRegion},
    {"GeographicToGaussKrueger", {geographic, dhdn90}, {gaussKrueger, dhdn90}, neighbourRegion},
    {"GeographicToGaussKruegerNeighbourStrip",
     {geographic, dhdn90}, {gaussKrueger, dhdn90, StripChoice::neighbour}, neighbourRegion},
    {"GeographicToUtm", {geographic, etrs89}, {utm, etrs89}, neighbourRegion},
    {"GeographicToUtmNeighbourZone",
     {geographic, etrs89}, {utm, etrs89, StripChoice::neighbour}, neighbourRegion},
    {"GaussKruegerToGeographic", {gaussKrueger, dhdn90}, {geographic, dhdn90}, neighbourRegion},
    {"UtmToGeographic", {utm, etrs89}, {geographic, etrs89}, neighbourRegion},
    {"GaussKruegerToNeighbourStrip",
     {gaussKrueger, dhdn90}, {gaussKrueger, dhdn90, StripChoice::neighbour}, neighbourRegion},
    {"GaussKruegerNeighbourStripToNaturalStrip",
     {gaussKrueger, dhdn90, StripChoice::neighbour}, {gaussKrueger, dhdn90}, neighbourRegion},
};

void PrintTo(const Path &path, std::ostream *out) { *out << path.name; }

bool isProjected(const System &system) {
    return system.coordSys == gaussKrueger || system.coordSys == utm;
}

// The strip of `system` in which PROJ computes a point at `lon`: natural
// strips are found independently of the library, by the published rules.
Strip stripFor(const System &system, double lon) {
    const bool isUtm = system.coordSys == utm;
    const int natural = isUtm ? static_cast<int>(std::floor((lon + 180.0) / 6.0)) + 1
                              : static_cast<int>(std::lround(lon / 3.0));
    Strip strip{isUtm, natural, system.refSys == dhdn90};
    if (system.strip == StripChoice::neighbour)
        strip.number += lon > strip.centralMeridian() ? 1 : -1;
    return strip;
}

// A point is used when a requested UTM zone keeps it close enough to its
// meridian for the classical series.
bool withinSeriesRange(const System &system, double lon) {
    if (system.coordSys != utm || system.strip != StripChoice::neighbour) return true;
    return std::fabs(lon - stripFor(system, lon).centralMeridian()) <= maxUtmOffset;
}

// Geographic points on the source datum, evenly spread without a lattice
// (an additive recurrence), the same on every run.
std::vector<LonLat> spreadPoints(const Path &path) {
    std::vector<LonLat> points;
    const Region &r = path.region;
    for (int i = 1; static_cast<int>(points.size()) < pointsPerPath; ++i) {
        double unused;
        const double u = std::modf(0.5 + 0.7548776662466927 * i, &unused);
        const double v = std::modf(0.5 + 0.5698402909980532 * i, &unused);
        const LonLat point{r.west + u * (r.east - r.west), r.south + v * (r.north - r.south)};
        if (withinSeriesRange(path.source, point.lon) && withinSeriesRange(path.target, point.lon))
            points.push_back(point);
    }
    return points;
}

// A coordinate of one system as coordtransbeta takes or gives it.
struct Coordinate {
    double x, y;
    uint16_t strip;   // nStrip
    int32_t noStrip;  // lNoStrip
};

// The source coordinate of a geographic point, made by PROJ.
Coordinate sourceCoordinate(ProjReference &proj, const System &source, LonLat point) {
    if (!isProjected(source)) return {point.lon, point.lat, 0, 0};
    const Strip strip = stripFor(source, point.lon);
    const EastNorth projected = proj.project(strip, point);
    if (source.strip == StripChoice::neighbour)
        return {projected.east, projected.north, static_cast<uint16_t>(strip.number), 1};
    return {strip.number * metresPerStripNumber + projected.east, projected.north, 0, 0};
}

// PROJ's transformation of the source coordinate; `strip` and `noStrip` of
// the result are what coordtransbeta must be given for the target.
Coordinate referenceResult(ProjReference &proj, const Path &path, const Coordinate &source,
                           LonLat sourcePoint) {
    LonLat point{source.x, source.y};
    if (isProjected(path.source)) {
        const Strip strip = stripFor(path.source, sourcePoint.lon);
        const double east = source.noStrip ? source.x : source.x - strip.number * metresPerStripNumber;
        point = proj.unproject(strip, {east, source.y});
    }
    if (path.source.refSys != path.target.refSys)
        point = proj.shiftDatum(point, path.target.refSys == etrs89);
    if (!isProjected(path.target)) return {point.lon, point.lat, 0, 0};

    const Strip strip = stripFor(path.target, point.lon);
    const EastNorth projected = proj.project(strip, point);
    if (path.target.strip == StripChoice::neighbour)
        return {projected.east, projected.north, static_cast<uint16_t>(strip.number), 1};
    return {strip.number * metresPerStripNumber + projected.east, projected.north, 0, 0};
}

class ProjConformance : public ::testing::TestWithParam<Path> {
protected:
    static void SetUpTestSuite() {
        // A missing grid is a failure, never a reason to skip.
        ASSERT_EQ(setntvbinaryfile(beta2007Path.c_str()), 1) << "cannot load " << beta2007Path;
    }
};

TEST_P(ProjConformance, AgreesWithProjWithinTolerance) {
    const Path &path = GetParam();
    ProjReference proj(beta2007Path);
    const double tolerance = isProjected(path.target) ? projectedTolerance : geographicTolerance;
    double largest = 0.0;
    for (const LonLat &point : spreadPoints(path)) {
        const Coordinate source = sourceCoordinate(proj, path.source, point);
        const Coordinate expected = referenceResult(proj, path, source, point);
        double x = 0.0, y = 0.0;
        const int32_t ok = coordtransbeta(source.x, source.y, path.source.coordSys,
                                          path.source.refSys, source.strip, source.noStrip, &x, &y,
                                          path.target.coordSys, path.target.refSys, expected.strip,
                                          expected.noStrip);
        ASSERT_EQ(ok, 1) << "point " << point.lon << ", " << point.lat;
        const double difference = std::max(std::fabs(x - expected.x), std::fabs(y - expected.y));
        EXPECT_LE(difference, tolerance) << "point " << point.lon << ", " << point.lat << ": "
                                         << x << ", " << y << " against " << expected.x << ", "
                                         << expected.y;
        largest = std::max(largest, difference);
    }
    const char *unit = isProjected(path.target) ? "m" : "degrees";
    std::printf("%-44s largest difference %.3g %s over %d points\n", path.name, largest, unit,
                pointsPerPath);
    RecordProperty("largest_difference", std::to_string(largest) + " " + unit);
}

INSTANTIATE_TEST_SUITE_P(Paths, ProjConformance, ::testing::ValuesIn(paths),
                         [](const ::testing::TestParamInfo<Path> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tolvex::testing
