// SPDX-License-Identifier: MIT
#include "geometry/geometry_transformer.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "engine/grid_chain.h"
#include "engine/system_names.h"
#include "geometry/system_srids.h"
#include "geometry/wkb_format.h"

namespace tolvex {

namespace {

const char *faultText(WkbFault fault, MessageLanguage language) {
    const bool german = language == MessageLanguage::german;
    switch (fault) {
    case WkbFault::none: break;
    case WkbFault::truncated:
        return german ? "die Bytes enden innerhalb der Geometrie"
                      : "the bytes end inside the geometry";
    case WkbFault::badByteOrder:
        return german ? "eine Bytereihenfolge, die weder 0 noch 1 ist"
                      : "a byte order that is neither 0 nor 1";
    case WkbFault::unknownType:
        return german ? "ein Typcode, der keine Geometrie bezeichnet"
                      : "a type code that names no geometry";
    case WkbFault::wrongPartType:
        return german ? "ein Teil, den seine Sammlung nicht enthalten kann"
                      : "a part that its collection cannot hold";
    case WkbFault::countTooLarge:
        return german ? "eine Anzahl, die die übrigen Bytes nicht fassen können"
                      : "a count larger than the remaining bytes can hold";
    case WkbFault::tooDeep:
        return german ? "Sammlungen mehr als 32 Ebenen tief verschachtelt"
                      : "collections nested more than 32 deep";
    case WkbFault::trailingBytes:
        return german ? "Bytes nach dem Ende der Geometrie" : "bytes after the end of the geometry";
    }
    return "";
}

// A natural strip or zone puts each point into a strip of its own.
void refuseNaturalTarget(const CoordinateSystem &target) {
    if (isGeographic(target) || target.strip != 0) return;
    throw std::invalid_argument(
        target.coordSys == 3
            ? "the target utm is each point's own zone, and a geometry lies in one system: "
              "name the zone, utm32 or utm33"
            : "the target gk is each point's own strip, and a geometry lies in one system: "
              "name the strip, gk2, gk3, gk4 or gk5");
}

void refuseUnconvertibleHeights(const CoordinateSystem &source, const CoordinateSystem &target) {
    if (heightStep(source, target) != HeightStep::refused) return;
    throw std::invalid_argument(
        "heights cannot be converted between these systems: both need a height part (+h, "
        "+dhhn2016), and a DHDN90 system takes none; without height parts on either side Z "
        "rides along unchanged");
}

bool holdsPoints(uint8_t type) {
    return type == GeometryNode::ring || type == uint8_t(wkb::Type::lineString) ||
           type == uint8_t(wkb::Type::circularString);
}

// Calls visit(extra) with the index in `parsed.extras` of the z of every
// point with coordinates of `span`, in the order of x and y.  The extras
// hold, node by node, each point's z and m as its node has them, and an
// empty point's x and y before its own: z is the first extra of every
// point with coordinates of a node with Z.
template <class Visit>
void forEachHeight(const ParsedGeometries &parsed, const GeometrySpan &span, Visit visit) {
    std::size_t extra = span.firstExtra;
    for (std::size_t n = span.firstNode; n < span.firstNode + span.nodeCount; ++n) {
        const GeometryNode &node = parsed.nodes[n];
        const unsigned perPoint = node.extraOrdinates();
        if (node.type == uint8_t(wkb::Type::point) && node.emptyPoint) {
            extra += 2 + perPoint;
            continue;
        }
        const std::size_t points = node.type == uint8_t(wkb::Type::point) ? 1
                                   : holdsPoints(node.type)                ? node.count
                                                                           : 0;
        for (std::size_t k = 0; k < points; ++k, extra += perPoint) visit(extra);
    }
}

}  // namespace

std::string describeResult(const GeometryResult &result, MessageLanguage language) {
    const bool german = language == MessageLanguage::german;
    switch (result.status) {
    case GeometryStatus::transformed: return "";
    case GeometryStatus::pointFailed:
        return (german ? "Punkt " : "point ") + std::to_string(result.point) + ": " +
               errorMessage(static_cast<uint16_t>(result.error), language);
    case GeometryStatus::malformed:
        return (german ? "fehlerhaftes WKB bei Byte " : "malformed WKB at byte ") +
               std::to_string(result.offset) + ": " + faultText(result.fault, language);
    case GeometryStatus::otherSystem:
        return "SRID " + std::to_string(result.srid) +
               (german ? " bezeichnet ein anderes System als das Quellsystem"
                       : " names another system than the source");
    case GeometryStatus::noHeights:
        return german ? "die Geometrie hat kein Z, und die Umrechnung ändert die Höhen"
                      : "the geometry has no Z, and the conversion changes heights";
    }
    return "";
}

GeometryTransformer::GeometryTransformer(std::shared_ptr<const GridChain> grids,
                                         const CoordinateSystem &source,
                                         const CoordinateSystem &target, const WkbForm &form)
    : grids_(std::move(grids)),
      source_(source),
      target_(target),
      form_(form),
      targetSrid_(sridOf(target)),
      transformer_(grids_) {
    refuseNaturalTarget(target);
    refuseUnconvertibleHeights(source, target);
    const HeightStep step = heightStep(source, target);
    convertsHeights_ = step == HeightStep::subtractAnomaly || step == HeightStep::addAnomaly;
    transformer_.setRefuseImpossibleCoordinates(true);
}

std::size_t GeometryTransformer::pointIndex(const GeometrySpan &span, std::size_t failed) const {
    std::size_t index = 0;
    for (std::size_t n = span.firstNode; n < span.firstNode + span.nodeCount; ++n) {
        const GeometryNode &node = parsed_.nodes[n];
        if (node.type == uint8_t(wkb::Type::point)) {
            if (!node.emptyPoint) {
                if (failed == 0) return index;
                --failed;
            }
            ++index;
        } else if (holdsPoints(node.type)) {
            if (failed < node.count) return index + failed;
            failed -= node.count;
            index += node.count;
        }
    }
    return index;
}

bool GeometryTransformer::sridFits(int32_t srid) {
    if (srid != lastSrid_) {
        lastSridFits_ = sridFitsSource(srid, source_);
        lastSrid_ = srid;
    }
    return lastSridFits_;
}

bool GeometryTransformer::everyPointHasZ(const GeometrySpan &span) const {
    for (std::size_t n = span.firstNode; n < span.firstNode + span.nodeCount; ++n) {
        const GeometryNode &node = parsed_.nodes[n];
        const bool withPoints = node.type == uint8_t(wkb::Type::point)
                                    ? !node.emptyPoint
                                    : holdsPoints(node.type) && node.count != 0;
        if (withPoints && !node.hasZ) return false;
    }
    return true;
}

void GeometryTransformer::gatherHeights(const GeometrySpan &span) {
    forEachHeight(parsed_, span, [&](std::size_t extra) {
        heights_.push_back(std::bit_cast<double>(parsed_.extras[extra]));
    });
}

void GeometryTransformer::scatterHeights(const GeometrySpan &span) {
    std::size_t point = span.firstPoint;
    forEachHeight(parsed_, span, [&](std::size_t extra) {
        parsed_.extras[extra] = std::bit_cast<uint64_t>(heights_[point++]);
    });
}

std::size_t GeometryTransformer::transform(const WkbView *geometries, std::size_t count,
                                           GeometryBatch &batch) {
    batch.bytes.clear();
    batch.ends.assign(count, 0);
    batch.results.assign(count, GeometryResult{});
    batch.failed = 0;
    parsed_.clear();
    spans_.assign(count, GeometrySpan{});
    heights_.clear();

    // Gathered: every geometry's points into one pair of arrays.
    for (std::size_t i = 0; i < count; ++i) {
        GeometryResult &result = batch.results[i];
        GeometrySpan &span = spans_[i];
        const WkbReadResult read = readWkb(geometries[i].data, geometries[i].size, parsed_, span);
        if (!read.ok()) {
            result.status = GeometryStatus::malformed;
            result.fault = read.fault;
            result.offset = read.offset;
            continue;
        }
        for (std::size_t n = span.firstNode; n < span.firstNode + span.nodeCount; ++n) {
            const GeometryNode &node = parsed_.nodes[n];
            if (node.hasSrid && !sridFits(node.srid)) {
                result.status = GeometryStatus::otherSystem;
                result.srid = node.srid;
                break;
            }
        }
        if (result.status == GeometryStatus::transformed && convertsHeights_ &&
            !everyPointHasZ(span))
            result.status = GeometryStatus::noHeights;
        if (result.status != GeometryStatus::transformed) {
            // The last geometry read: its points go no further.
            parsed_.nodes.resize(span.firstNode);
            parsed_.x.resize(span.firstPoint);
            parsed_.y.resize(span.firstPoint);
            parsed_.extras.resize(span.firstExtra);
            span = GeometrySpan{};
        } else if (convertsHeights_) {
            gatherHeights(span);
        }
    }

    const std::size_t points = parsed_.x.size();
    status_.resize(points);
    double *x = parsed_.x.data(), *y = parsed_.y.data();
    double *z = convertsHeights_ ? heights_.data() : nullptr;
    if (threads_ == 1 || points < 2 * minimumPointsPerThread) {
        if (z)
            transformer_.transform(source_, target_, points, x, y, z, x, y, z, status_.data());
        else
            transformer_.transform(source_, target_, points, x, y, x, y, status_.data());
    } else {
        transformInParallel(grids_, quasigeoid_, source_, target_, points, x, y, z, x, y, z,
                            status_.data(), threads_, true);
    }

    // Scattered: each geometry written with its own points.
    const std::optional<int32_t> srid = targetSrid_;
    for (std::size_t i = 0; i < count; ++i) {
        GeometryResult &result = batch.results[i];
        const GeometrySpan &span = spans_[i];
        if (result.status == GeometryStatus::transformed) {
            const uint16_t *first = status_.data() + span.firstPoint;
            const uint16_t *last = first + span.pointCount;
            const uint16_t *failed = std::find_if(first, last, [](uint16_t s) { return s != 0; });
            if (failed == last) {
                if (convertsHeights_) scatterHeights(span);
                writeWkb(parsed_, span, form_, srid, batch.bytes);
            } else {
                result.status = GeometryStatus::pointFailed;
                result.error = static_cast<ErrorCode>(*failed);
                result.point = pointIndex(span, static_cast<std::size_t>(failed - first));
                writeEmptyWkb(parsed_.nodes[span.firstNode], form_, srid, batch.bytes);
            }
        }
        if (result.status != GeometryStatus::transformed) ++batch.failed;
        batch.ends[i] = batch.bytes.size();
    }
    return batch.failed;
}

}  // namespace tolvex
