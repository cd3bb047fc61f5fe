// SPDX-License-Identifier: MIT
// libFuzzer target of the WKB reader and writer, and of the geometry core
// over them: the fuzzed bytes are one geometry's WKB.  The reader must
// refuse them or read them without a read beyond their end; what it reads
// must be written back, as read, to the very same bytes, and in every other
// form to bytes that read back to the same nodes and coordinates; the core
// must report the reader's fault as its own or give WKB that reads back,
// also where it converts Z: its output then reads back with the input's
// nodes and ordinates, and a geometry with points but without Z fails.
//
// Input: the bytes of one geometry, nothing else.  The seed corpus
// (make_wkb_seeds) holds one geometry of every type, dimension, code form
// and byte order, and the hostile bytes of the tests.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/system_names.h"
#include "vgrid/vertical_formats.h"
#include "vgrid/vertical_grid.h"
#include "geometry/geometry_transformer.h"
#include "geometry/wkb_format.h"
#include "geometry/wkb_reader.h"
#include "geometry/wkb_writer.h"

namespace {

using namespace tolvex;

void check(bool condition) {
    if (!condition) std::abort();
}

bool sameBits(const std::vector<double> &a, const std::vector<double> &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<uint64_t>(a[i]) != std::bit_cast<uint64_t>(b[i])) return false;
    return true;
}

// Everything but the SRIDs and the header forms: what every form keeps.
bool sameGeometry(const ParsedGeometries &a, const ParsedGeometries &b) {
    if (a.nodes.size() != b.nodes.size()) return false;
    for (std::size_t n = 0; n < a.nodes.size(); ++n) {
        const GeometryNode &p = a.nodes[n], &q = b.nodes[n];
        if (p.type != q.type || p.count != q.count || p.hasZ != q.hasZ || p.hasM != q.hasM ||
            p.emptyPoint != q.emptyPoint)
            return false;
    }
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && a.extras == b.extras;
}

// No grid: a conversion between the datums fails with 23, one on ETRS89
// runs the projections; either way each geometry is written.
GeometryTransformer &core() {
    static GeometryTransformer transformer(nullptr, findSystem("etrs89")->system,
                                           findSystem("utm32")->system);
    return transformer;
}

// ETRS89 ellipsoidal heights to DHHN2016 through a quasigeoid of 3 by 3
// nodes over the whole earth, 40 m everywhere: the plan coordinates stay.
GeometryTransformer &heightsCore() {
    static const std::unique_ptr<GeometryTransformer> transformer = [] {
        std::vector<unsigned char> gtx;
        auto put = [&](uint64_t bits, int bytes) {
            for (int i = bytes - 1; i >= 0; --i)
                gtx.push_back(static_cast<unsigned char>(bits >> (8 * i)));
        };
        for (const double value : {-90.0, -180.0, 90.0, 180.0})
            put(std::bit_cast<uint64_t>(value), 8);
        put(3, 4);
        put(3, 4);
        for (int i = 0; i < 9; ++i) put(std::bit_cast<uint32_t>(40.0f), 4);
        std::shared_ptr<const VerticalGrid> grid;
        std::string problem;
        check(readGtxBytes(gtx.data(), gtx.size(), grid, problem) == ErrorCode::none);
        auto core = std::make_unique<GeometryTransformer>(
            nullptr, lookUpSystem("etrs89+h").system, lookUpSystem("etrs89+dhhn2016").system);
        core->setQuasigeoid(grid);
        return core;
    }();
    return *transformer;
}

bool anyPointWithoutZ(const ParsedGeometries &parsed) {
    for (const GeometryNode &node : parsed.nodes) {
        const bool withPoints = node.type == uint8_t(wkb::Type::point) ? !node.emptyPoint
                                : node.type == GeometryNode::ring ||
                                        node.type == uint8_t(wkb::Type::lineString) ||
                                        node.type == uint8_t(wkb::Type::circularString)
                                    ? node.count != 0
                                    : false;
        if (withPoints && !node.hasZ) return true;
    }
    return false;
}

void checkHeights(const WkbView &view, const ParsedGeometries &parsed) {
    GeometryBatch batch;
    heightsCore().transform(&view, 1, batch);
    const GeometryResult &result = batch.results[0];
    check(result.status != GeometryStatus::malformed);
    // A geometry of another system is refused as such before its heights
    // are looked at.
    if (result.status == GeometryStatus::otherSystem) {
        check(batch.wkb(0).empty());
        return;
    }
    if (anyPointWithoutZ(parsed)) {
        check(result.status == GeometryStatus::noHeights && batch.wkb(0).empty());
        return;
    }
    check(result.status != GeometryStatus::noHeights);
    if (result.status != GeometryStatus::transformed) return;
    ParsedGeometries converted;
    GeometrySpan convertedSpan;
    check(readWkb(batch.wkb(0).data(), batch.wkb(0).size(), converted, convertedSpan).ok());
    check(converted.nodes.size() == parsed.nodes.size() &&
          converted.extras.size() == parsed.extras.size() &&
          converted.x.size() == parsed.x.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    ParsedGeometries parsed;
    GeometrySpan span;
    const WkbReadResult read = readWkb(data, size, parsed, span);
    check(read.ok() || read.offset <= size);

    GeometryBatch batch;
    const WkbView view{data, size};
    core().transform(&view, 1, batch);
    const GeometryResult &result = batch.results[0];
    if (!read.ok()) {
        check(parsed.nodes.empty() && parsed.x.empty() && parsed.extras.empty());
        check(result.status == GeometryStatus::malformed && result.fault == read.fault &&
              result.offset == read.offset && batch.wkb(0).empty());
        return 0;
    }
    check(result.status != GeometryStatus::malformed);
    checkHeights(view, parsed);
    if (!batch.wkb(0).empty()) {
        ParsedGeometries converted;
        GeometrySpan convertedSpan;
        check(readWkb(batch.wkb(0).data(), batch.wkb(0).size(), converted, convertedSpan).ok());
    }

    std::vector<unsigned char> same;
    writeWkb(parsed, span, {}, std::nullopt, same);
    check(same.size() == size && std::equal(same.begin(), same.end(), data));

    for (const WkbCodes codes : {WkbCodes::asInput, WkbCodes::iso, WkbCodes::extended}) {
        for (const WkbByteOrder order :
             {WkbByteOrder::asInput, WkbByteOrder::littleEndian, WkbByteOrder::bigEndian}) {
            for (const int32_t srid : {0, 25832}) {
                std::vector<unsigned char> written;
                writeWkb(parsed, span, {codes, order}, srid, written);
                ParsedGeometries again;
                GeometrySpan againSpan;
                check(readWkb(written.data(), written.size(), again, againSpan).ok());
                check(sameGeometry(parsed, again));
                std::vector<unsigned char> empty;
                writeEmptyWkb(parsed.nodes[0], {codes, order}, srid, empty);
                ParsedGeometries emptyRead;
                check(readWkb(empty.data(), empty.size(), emptyRead, againSpan).ok());
                check(emptyRead.x.empty() && emptyRead.nodes.size() == 1);
            }
        }
    }
    return 0;
}
