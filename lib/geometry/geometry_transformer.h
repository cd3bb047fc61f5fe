// SPDX-License-Identifier: MIT
// GeometryTransformer: geometries in WKB or EWKB from one coordinate system
// into another, WKB in and WKB out, many at a time.  The one geometry core
// of the Python package's transform_wkb() and geopandas accessor, and of
// any program that holds geometries as (E)WKB: a PostGIS bytea, QGIS's
// QgsGeometry::asWkb(), shapely's to_wkb().
//
//     GeometryTransformer transformer(grids, gk3, utm32);
//     GeometryBatch batch;
//     transformer.transform(views.data(), views.size(), batch);
//     for (std::size_t i = 0; i < batch.size(); ++i)
//         if (batch.results[i].status == GeometryStatus::transformed)
//             use(batch.wkb(i));  // the geometry in UTM 32, SRID 25832
//         else
//             report(i, describeResult(batch.results[i], MessageLanguage::english));
//
// What it does to a geometry:
// - Every point's x and y (easting and northing in metres, or longitude and
//   latitude in decimal degrees, longitude first, as the source system
//   says; never the axis order of an EPSG definition) go through the
//   engine's batch path: the points of all geometries of a call in one
//   array, in the vector lanes, each giving the bits Transformer::transform
//   gives for it alone, which are the bits of the tool's GIS path.  A
//   natural strip as source ('gk') takes each point's strip from its
//   easting; a chain of grids shifts each point by the grid that holds it.
//   A latitude beyond a pole and a UTM easting whose millions name no zone
//   fail as no point (6), as on the tool's paths.
// - Curves (circular strings, compound curves, curve polygons, multi
//   curves, multi surfaces) move their control points, as the GIS path
//   moves them; nothing is densified.
// - Z and M ride along bit for bit; so does everything else the geometry
//   holds but its x and y and its SRID.  Where the systems' height parts
//   differ (+h and +dhhn2016, heightStep()), Z is converted instead: every
//   point's z goes with its x and y through the engine's batch path with
//   heights, the plan coordinates bit for bit those of the conversion
//   without heights.  A geometry without Z then fails (noHeights) rather
//   than leaving the plan converted and the heights in the wrong system.
// - Empty geometries pass as they are, not as failures: POINT EMPTY (x and
//   y both NaN), a line or polygon of no points, a collection of no parts,
//   and an empty point inside a multi point or collection, whose other
//   parts are converted.
// - The SRID: an EWKB SRID is replaced by the target's EPSG code
//   (sridOf(): 25832 for utm32, 4258 for etrs89), in the form the output
//   keeps one (wkb_writer.h: WkbForm).  A geometry whose SRID names
//   another system than the source (sridFitsSource()) is refused, not
//   converted as if it were the source's.
//
// Per geometry a GeometryResult says what became of it:
// - transformed: batch.wkb(i) is the converted geometry;
// - pointFailed: a point could not be converted (outside the grid, a
//   strip the source does not have, an invalid coordinate): `error` is
//   the engine's ErrorCode (engine/messages.h gives its text), `point` the
//   index of the first point that failed, counting every point of the
//   geometry in the order of its WKB from 0 (rings and parts in turn,
//   a ring's closing point too, POINT EMPTY as one).  batch.wkb(i) is the
//   empty geometry of its type, dimensions and SRID, never a half-moved
//   geometry and never a point at 0, 0;
// - malformed: the bytes are no WKB geometry (wkb_reader.h lists what is
//   refused): `fault` and `offset`, the byte at which it lies; no bytes;
// - otherSystem: its SRID (`srid`) names another system; no bytes;
// - noHeights: the conversion changes heights and a part of the geometry
//   with points has no Z; no bytes.
//
// A natural strip or zone as the target ('gk', 'utm') is refused when the
// GeometryTransformer is made: a geometry's points would land in the
// strips of their own, and a geometry lies in one system.  So is a pair of
// systems whose heights cannot be converted (heightStep() refused: a
// height part on one side only, or on a DHDN90 system).
//
// Threads: one GeometryTransformer must not be used by two threads at
// once; several, one per thread, share their grids without a lock (as
// Transformer does).  setThreads() lets one call spread a large batch's
// points over several threads.  Nothing here is process-wide; the shared
// library's seven exports neither use nor export it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/coordinate_system.h"
#include "engine/messages.h"
#include "engine/transformer.h"
#include "frame/error_code.h"
#include "geometry/parsed_geometries.h"
#include "geometry/wkb_reader.h"
#include "geometry/wkb_writer.h"

namespace tolvex {

class GridChain;
class VerticalGrid;

// One geometry's WKB: `size` bytes at `data`, the caller's, only read.
struct WkbView {
    const unsigned char *data = nullptr;
    std::size_t size = 0;
};

enum class GeometryStatus : uint8_t {
    transformed = 0,
    pointFailed,
    malformed,
    otherSystem,
    noHeights
};

struct GeometryResult {
    GeometryStatus status = GeometryStatus::transformed;
    ErrorCode error = ErrorCode::none;  // pointFailed: why the point failed
    std::size_t point = 0;              // pointFailed: which point, from 0
    WkbFault fault = WkbFault::none;    // malformed: what is wrong
    std::size_t offset = 0;             // malformed: at which byte, from 0
    int32_t srid = 0;                   // otherSystem: the SRID the geometry declares
};

// What became of a geometry that was not transformed, as a sentence for
// people, in English or German (UTF-8): "point 3: coordinate outside the
// NTv2 grid", "malformed WKB at byte 9: a count larger than the remaining
// bytes can hold", "SRID 25832 names another system than the source";
// "" for a transformed one.
std::string describeResult(const GeometryResult &result, MessageLanguage language);

// The outcome of one call: each geometry's WKB and its result, in the
// order of the input.
struct GeometryBatch {
    std::vector<unsigned char> bytes;  // every geometry's WKB, one after the other
    std::vector<std::size_t> ends;     // geometry i ends at bytes[ends[i]]
    std::vector<GeometryResult> results;
    std::size_t failed = 0;  // geometries that are not transformed

    std::size_t size() const { return results.size(); }
    // Geometry i's WKB; empty for a malformed or otherSystem one.  Valid
    // until the batch is changed.
    std::span<const unsigned char> wkb(std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return {bytes.data() + begin, ends[i] - begin};
    }
};

class GeometryTransformer {
public:
    // `grids` may be null: geometries that need a datum shift then fail
    // with gridNotInitialised (23).  `form`: the output's type codes and
    // byte order, by default as each input has them (wkb_writer.h).
    // Throws std::invalid_argument, with a text that names the systems to
    // choose instead, for a target that is a natural strip or zone, and
    // with one that says why for heights that cannot be converted.
    GeometryTransformer(std::shared_ptr<const GridChain> grids, const CoordinateSystem &source,
                        const CoordinateSystem &target, const WkbForm &form = {});

    const CoordinateSystem &source() const { return source_; }
    const CoordinateSystem &target() const { return target_; }
    // The SRID written into EWKB output (sridOf(target)), 0 for none.
    int32_t targetSrid() const { return targetSrid_; }
    const WkbForm &form() const { return form_; }
    // True where the systems' height parts differ, so that Z is converted.
    bool convertsHeights() const { return convertsHeights_; }

    // The quasigeoid that heights between +h and +dhhn2016 go through
    // (null: none, and every point of such a conversion fails with
    // gridNotInitialised, 23; outside it with 24).
    void setQuasigeoid(std::shared_ptr<const VerticalGrid> quasigeoid) {
        quasigeoid_ = quasigeoid;
        transformer_.setQuasigeoid(std::move(quasigeoid));
    }

    // Threads one call may spread its points over: 1 (the default) keeps
    // every call on the calling thread; 0 means one per hardware thread.
    // A batch of fewer than 2 * minimumPointsPerThread points stays on the
    // calling thread whatever this says.  Results do not depend on it.
    void setThreads(unsigned threads) { threads_ = threads; }

    // Converts `count` geometries (`geometries` may be null when `count`
    // is 0) into `batch`, whose old content is replaced.  Returns the
    // number of geometries that are not transformed (batch.failed).
    // Throws only std::bad_alloc, when memory runs out.
    std::size_t transform(const WkbView *geometries, std::size_t count, GeometryBatch &batch);

private:
    // The index among all the geometry's points of its `failed`-th point
    // with coordinates (POINT EMPTY counts as a point without them).
    std::size_t pointIndex(const GeometrySpan &span, std::size_t failed) const;
    // sridFitsSource() for the source, remembered for the last SRID asked:
    // a caller that converts one geometry a call (a PostgreSQL row) asks
    // for the same SRID every time, and the lookup by name costs a tenth
    // of a point's conversion.
    bool sridFits(int32_t srid);
    // True when every part of the geometry that has points has Z.
    bool everyPointHasZ(const GeometrySpan &span) const;
    // Copies the z of each point of `span` into heights_ (gather) or back
    // into the extras (scatter), as their bits.
    void gatherHeights(const GeometrySpan &span);
    void scatterHeights(const GeometrySpan &span);

    std::shared_ptr<const GridChain> grids_;
    std::shared_ptr<const VerticalGrid> quasigeoid_;
    CoordinateSystem source_, target_;
    WkbForm form_;
    int32_t targetSrid_;
    unsigned threads_ = 1;
    bool convertsHeights_ = false;
    Transformer transformer_;
    // Kept from call to call, so that a caller's batches of the same size
    // allocate nothing after the first.
    ParsedGeometries parsed_;
    std::vector<GeometrySpan> spans_;
    std::vector<uint16_t> status_;
    std::vector<double> heights_;  // every point's z, in the order of x and y
    int32_t lastSrid_ = 0;  // 0 fits every source
    bool lastSridFits_ = true;
};

}  // namespace tolvex
