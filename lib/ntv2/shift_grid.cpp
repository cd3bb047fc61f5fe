// SPDX-License-Identifier: MIT
#include "ntv2/shift_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "ntv2/bilinear.h"
#include "ntv2/node_cache.h"
#include "ntv2/ntv2_format.h"

namespace tolvex {

using namespace ntv2;

namespace {

// Whether `value` (already whole) converts to a 32-bit integer without
// leaving its range; false for NaN.  Converting an out-of-range double is
// undefined behaviour, so every cell index passes through here first.
bool fitsInt32(double value) {
    return value >= static_cast<double>(INT32_MIN) && value <= static_cast<double>(INT32_MAX);
}

bool isUsableHeader(const SubGridHeader &h) {
    // A zero or negative spacing would divide by zero or walk the nodes
    // backwards at every point; NaN fails the comparisons as well.
    return std::isfinite(h.sLat) && std::isfinite(h.nLat) && std::isfinite(h.eLong) &&
           std::isfinite(h.wLong) && std::isfinite(h.latInc) && std::isfinite(h.longInc) &&
           h.latInc > 0.0 && h.longInc > 0.0;
}

// Whether the record at `record` carries `key`: its letters, then spaces or
// NULs up to eight bytes, as writers pad either way.
bool hasKey(const unsigned char *record, const char *key) {
    const std::size_t length = std::strlen(key);
    if (std::memcmp(record, key, length) != 0) return false;
    for (std::size_t i = length; i < keySize; ++i)
        if (record[i] != ' ' && record[i] != '\0') return false;
    return true;
}

bool hasSubGridKeys(const unsigned char *header) {
    for (int32_t i = 0; i < standardRecordCount; ++i)
        if (!hasKey(header + static_cast<std::size_t>(i) * recordSize, subGridKeys[i])) return false;
    return true;
}

// Whether a record beyond the eleventh of a header starts with a key (text
// or NUL padding).  A NUM_SREC one too large in a file of one sub-grid
// would otherwise skip its first node record unnoticed and read every node
// one record off; the bytes of a node record are floats, not text.
bool hasSomeKey(const unsigned char *record) {
    for (std::size_t i = 0; i < keySize; ++i)
        if (record[i] != '\0' && (record[i] < ' ' || record[i] > '~')) return false;
    return true;
}

// Nodes of one row or one column between two bounds: the extent over the
// spacing, rounded to whole steps (real files' bounds are exact multiples,
// computed ones are off by round-off), plus the node at the start.  The
// same expression as the row length has always had, so indices keep their
// bits.  0 when not a count of at least 1 that fits 32 bits.
int32_t nodesAlong(double from, double to, double spacing) {
    const double nodes = std::floor((to - from) / spacing + 0.5) + 1.0;
    if (!fitsInt32(nodes) || nodes < 1.0) return 0;
    return static_cast<int32_t>(nodes);
}

bool isShift(float shift) { return std::fabs(shift) <= maxNodeShift; }

// Fills the rows and columns of `nodes` for a sub-grid of `nodeCount` nodes
// within the bounds of `header`; false when the header is unusable or the
// count disagrees with the bounds, which would read every node from the
// wrong record.
bool arrangeNodes(const SubGridHeader &header, int64_t nodeCount, SubGridNodes &nodes) {
    if (!isUsableHeader(header)) return false;
    const int64_t rows = nodesAlong(header.sLat, header.nLat, header.latInc);
    const int64_t nodesPerRow = nodesAlong(header.eLong, header.wLong, header.longInc);
    if (rows == 0 || nodesPerRow == 0 || rows * nodesPerRow != nodeCount) return false;
    nodes.nodeCount = static_cast<int32_t>(nodeCount);
    nodes.nodesPerRow = static_cast<int32_t>(nodesPerRow);
    nodes.rowCount = static_cast<int32_t>(rows);
    return true;
}

}  // namespace

// Reads a file front to back through one window of blockSize bytes, so a
// grid loads with a few large reads instead of one per record.
class ShiftGrid::Loader {
public:
    Loader(ShiftGrid &grid, bool &pastOverview)
        : grid_(grid), pastOverview_(pastOverview),
          window_(std::make_unique_for_overwrite<unsigned char[]>(blockSize)) {}

    ErrorCode run(const char *path);

private:
    // The `size` bytes (at most blockSize) at `offset`, or null when the
    // file ends before them.
    const unsigned char *bytesAt(int64_t offset, std::size_t size);
    // The bytes at `offset`, as many as the window holds from there
    // (`available`), reading a new window when it holds fewer than `size`.
    const unsigned char *bytesFrom(int64_t offset, std::size_t size, std::size_t &available);
    ErrorCode readSubGrids();
    ErrorCode readNodeShifts(const SubGridNodes &nodes, std::vector<float> &latShifts,
                             std::vector<float> &lonShifts);

    ShiftGrid &grid_;
    bool &pastOverview_;
    std::unique_ptr<unsigned char[]> window_;
    int64_t windowStart_ = 0;
    std::size_t windowFilled_ = 0;
};

const unsigned char *ShiftGrid::Loader::bytesAt(int64_t offset, std::size_t size) {
    std::size_t available = 0;
    const unsigned char *bytes = bytesFrom(offset, size, available);
    return available >= size ? bytes : nullptr;
}

const unsigned char *ShiftGrid::Loader::bytesFrom(int64_t offset, std::size_t size,
                                                  std::size_t &available) {
    const int64_t windowEnd = windowStart_ + static_cast<int64_t>(windowFilled_);
    if (offset < windowStart_ || offset + static_cast<int64_t>(size) > windowEnd) {
        // Nothing beyond the size the file had at open is asked for, so a
        // read that ends early means the file shrank meanwhile.
        const int64_t left = grid_.file_.size() - offset;
        const std::size_t wanted =
            left <= 0 ? 0 : static_cast<std::size_t>(std::min<int64_t>(left, int64_t{blockSize}));
        windowStart_ = offset;
        windowFilled_ = wanted == 0 ? 0 : grid_.file_.readAt(offset, window_.get(), wanted);
    }
    available = static_cast<std::size_t>(windowStart_ + static_cast<int64_t>(windowFilled_) - offset);
    return window_.get() + (offset - windowStart_);
}

ErrorCode ShiftGrid::Loader::run(const char *path) {
    if (!grid_.file_.open(path)) return ErrorCode::cannotOpenFile;

    const unsigned char *overview = bytesAt(0, headerSize);
    if (overview == nullptr || std::memcmp(overview + numSrecKey, numSrecKeyText, keySize) != 0)
        return ErrorCode::readError;
    grid_.majorFrom_ = readDouble(overview, axesBlockStart + majorFValue);
    grid_.minorFrom_ = readDouble(overview, axesBlockStart + minorFValue);
    grid_.majorTo_ = readDouble(overview, axesBlockStart + majorTValue);
    grid_.minorTo_ = readDouble(overview, axesBlockStart + minorTValue);
    pastOverview_ = true;

    const ErrorCode error = readSubGrids();
    if (error != ErrorCode::none) return error;
    if (grid_.latShifts_.size() == grid_.subGridHeaders_.size()) {
        // Every node shift is in memory: the file is done with.  Without
        // memory for the lanes' paired copy the shifts are served from the
        // file instead, as when the node tables themselves do not fit.
        try {
            grid_.pairShifts();
            grid_.file_.close();
            return ErrorCode::none;
        } catch (const std::bad_alloc &) {
            grid_.pairedShifts_ = {};
            grid_.latShifts_ = {};
            grid_.lonShifts_ = {};
        }
    }
    std::vector<NodeRecordRange> ranges;
    ranges.reserve(grid_.subGridNodes_.size());
    for (const SubGridNodes &nodes : grid_.subGridNodes_) {
        ranges.push_back({nodes.firstNodeOffset,
                          nodes.firstNodeOffset + int64_t{nodes.nodeCount} * int64_t{recordSize}});
    }
    auto cache = std::make_unique<NodeCache>(grid_.file_, std::move(ranges));
    grid_.ntv2Cache_ = cache.get();
    grid_.nodeCache_ = std::move(cache);
    return ErrorCode::none;
}

ErrorCode ShiftGrid::Loader::readSubGrids() {
    // Every count and offset below is checked against the file's size before
    // it is used, so no table grows beyond what the file can hold.  Offsets
    // are 64-bit throughout: state grids pass 2 GiB.
    const int64_t fileSize = grid_.file_.size();
    const unsigned char *counts = bytesAt(0, headerSize);
    if (counts == nullptr) return ErrorCode::readError;
    const int64_t overviewRecords = readInt32(counts, numOrecValue);
    const int64_t subGridRecords = readInt32(counts, numSrecValue);
    const int64_t subGridCount = readInt32(counts, numFileValue);
    if (overviewRecords < 0 || subGridRecords < standardRecordCount || subGridCount < 0 ||
        subGridCount > maxSubGridCount)
        return ErrorCode::readError;

    const int64_t subGridHeaderSize = subGridRecords * int64_t{recordSize};
    int64_t offset = overviewRecords * int64_t{recordSize};
    if (offset + subGridCount * subGridHeaderSize > fileSize) return ErrorCode::readError;

    const std::size_t count = static_cast<std::size_t>(subGridCount);
    grid_.subGridHeaders_.reserve(count);
    grid_.subGridNodes_.reserve(count);
    grid_.latShifts_.reserve(count);
    grid_.lonShifts_.reserve(count);
    bool nodesOnFile = false;
    int64_t nodeTotal = 0;

    for (int64_t k = 0; k < subGridCount; ++k) {
        // Records beyond the eleventh are skipped unread.
        if (offset + subGridHeaderSize > fileSize) return ErrorCode::readError;
        const unsigned char *buffer = bytesAt(offset, headerSize);
        if (buffer == nullptr || !hasSubGridKeys(buffer)) return ErrorCode::readError;
        const SubGridHeader header{readDouble(buffer, sLatValue),   readDouble(buffer, nLatValue),
                                   readDouble(buffer, eLongValue),  readDouble(buffer, wLongValue),
                                   readDouble(buffer, latIncValue), readDouble(buffer, longIncValue)};
        const int64_t nodeCount = readInt32(buffer, gsCountValue);
        for (int64_t extra = standardRecordCount; extra < subGridRecords; ++extra) {
            const unsigned char *record = bytesAt(offset + extra * int64_t{recordSize}, keySize);
            if (record == nullptr || !hasSomeKey(record)) return ErrorCode::readError;
        }
        offset += subGridHeaderSize;
        SubGridNodes nodes{0, 0, offset, 0};
        if (offset + nodeCount * int64_t{recordSize} > fileSize ||
            !arrangeNodes(header, nodeCount, nodes))
            return ErrorCode::readError;
        grid_.subGridHeaders_.push_back(header);
        grid_.subGridNodes_.push_back(nodes);
        nodeTotal += nodeCount;

        if (!nodesOnFile) {
            std::vector<float> latShifts, lonShifts;
            if (nodeTotal > maxNodesInMemory) {
                nodesOnFile = true;
            } else {
                try {
                    latShifts.resize(static_cast<std::size_t>(nodeCount));
                    lonShifts.resize(static_cast<std::size_t>(nodeCount));
                } catch (const std::bad_alloc &) {
                    // No memory for the node shifts is no error: they are
                    // read from the open file instead, like a large grid's.
                    nodesOnFile = true;
                }
            }
            if (nodesOnFile) {
                // From here on every sub-grid's nodes, earlier ones included,
                // are served from the file.
                grid_.latShifts_ = {};
                grid_.lonShifts_ = {};
            } else {
                const ErrorCode error = readNodeShifts(nodes, latShifts, lonShifts);
                if (error != ErrorCode::none) return error;
                grid_.latShifts_.push_back(std::move(latShifts));
                grid_.lonShifts_.push_back(std::move(lonShifts));
            }
        }
        offset += nodeCount * int64_t{recordSize};
    }
    return ErrorCode::none;
}

ErrorCode ShiftGrid::Loader::readNodeShifts(const SubGridNodes &nodes, std::vector<float> &latShifts,
                                            std::vector<float> &lonShifts) {
    const std::size_t count = static_cast<std::size_t>(nodes.nodeCount);
    std::size_t first = 0;
    while (first < count) {
        // Whatever the window already holds of the records, then whole
        // windows: one read per blockSize bytes.
        const int64_t offset = nodes.firstNodeOffset + static_cast<int64_t>(first * recordSize);
        std::size_t available = 0;
        const unsigned char *chunk = bytesFrom(offset, recordSize, available);
        const std::size_t records = std::min(count - first, available / recordSize);
        if (records == 0) return ErrorCode::readError;
        for (std::size_t i = 0; i < records; ++i) {
            const float latShift = readFloat(chunk, i * recordSize + latShiftValue);
            const float lonShift = readFloat(chunk, i * recordSize + lonShiftValue);
            if (!isShift(latShift) || !isShift(lonShift)) return ErrorCode::readError;
            latShifts[first + i] = latShift;
            lonShifts[first + i] = lonShift;
        }
        first += records;
    }
    return ErrorCode::none;
}

ErrorCode ShiftGrid::load(const char *path, std::unique_ptr<const ShiftGrid> &grid,
                          bool &pastOverview) {
    pastOverview = false;
    try {
        std::unique_ptr<ShiftGrid> loaded(new ShiftGrid());
        Loader loader(*loaded, pastOverview);
        const ErrorCode error = loader.run(path);
        if (error != ErrorCode::none) return error;
        grid = std::move(loaded);
        return ErrorCode::none;
    } catch (const std::bad_alloc &) {
        return ErrorCode::outOfMemory;
    }
}

void ShiftGrid::pairShifts() {
    pairedShifts_.resize(latShifts_.size());
    for (std::size_t k = 0; k < latShifts_.size(); ++k) {
        const std::vector<float> &lat = latShifts_[k];
        const std::vector<float> &lon = lonShifts_[k];
        std::vector<float> &paired = pairedShifts_[k];
        paired.resize(2 * lat.size());
        for (std::size_t i = 0; i < lat.size(); ++i) {
            paired[2 * i] = lat[i];
            paired[2 * i + 1] = lon[i];
        }
    }
}

ErrorCode ShiftGrid::assemble(Contents contents, std::unique_ptr<const ShiftGrid> &grid) {
    const std::size_t count = contents.subGridHeaders.size();
    const bool inMemory = !contents.nodeSource;
    if (contents.subGridNodes.size() != count || count > static_cast<std::size_t>(maxSubGridCount) ||
        (inMemory && (contents.latShifts.size() != count || contents.lonShifts.size() != count)) ||
        (!inMemory && (!contents.latShifts.empty() || !contents.lonShifts.empty())))
        return ErrorCode::readError;
    for (std::size_t k = 0; k < count; ++k) {
        SubGridNodes &nodes = contents.subGridNodes[k];
        nodes.firstNodeOffset = 0;
        if (!arrangeNodes(contents.subGridHeaders[k], nodes.nodeCount, nodes))
            return ErrorCode::readError;
        if (!inMemory) continue;
        const std::vector<float> &lat = contents.latShifts[k];
        const std::vector<float> &lon = contents.lonShifts[k];
        if (lat.size() != static_cast<std::size_t>(nodes.nodeCount) || lon.size() != lat.size() ||
            !std::all_of(lat.begin(), lat.end(), isShift) || !std::all_of(lon.begin(), lon.end(), isShift))
            return ErrorCode::readError;
    }
    try {
        std::unique_ptr<ShiftGrid> assembled(new ShiftGrid());
        assembled->subGridHeaders_ = std::move(contents.subGridHeaders);
        assembled->subGridNodes_ = std::move(contents.subGridNodes);
        assembled->latShifts_ = std::move(contents.latShifts);
        assembled->lonShifts_ = std::move(contents.lonShifts);
        if (inMemory) assembled->pairShifts();
        assembled->nodeCache_ = std::move(contents.nodeSource);
        assembled->majorFrom_ = contents.majorFrom;
        assembled->minorFrom_ = contents.minorFrom;
        assembled->majorTo_ = contents.majorTo;
        assembled->minorTo_ = contents.minorTo;
        grid = std::move(assembled);
        return ErrorCode::none;
    } catch (const std::bad_alloc &) {
        return ErrorCode::outOfMemory;
    }
}

ShiftGrid::~ShiftGrid() = default;

ErrorCode ShiftGrid::checkEllipsoids(const Ellipsoid &source, const Ellipsoid &target,
                                     bool forward) const {
    // The file shifts from its "from" ellipsoid to its "to" ellipsoid; the
    // inverse direction runs it backwards.  NaN axes fail the comparisons.
    const Ellipsoid &from = forward ? source : target;
    const Ellipsoid &to = forward ? target : source;
    const bool fits =
        ellipsoidFits(sourceEllipsoid(), from) && ellipsoidFits(targetEllipsoid(), to);
    return fits ? ErrorCode::none : ErrorCode::gridMismatch;
}

int32_t ShiftGrid::subGridAt(double lambdaW, double phiS) const {
    // Sub-grids are not nested by PARENT here: where they overlap, the one
    // later in the file wins.  Bounds are inclusive south and east only.
    for (std::size_t k = subGridHeaders_.size(); k-- > 0;) {
        const SubGridHeader &h = subGridHeaders_[k];
        if (h.sLat <= phiS && phiS < h.nLat && h.eLong <= lambdaW && lambdaW < h.wLong)
            return static_cast<int32_t>(k);
    }
    return -1;
}

// Out of line: the in-memory path then keeps its registers free of the call.
[[gnu::noinline]] ErrorCode ShiftGrid::cellFromSource(uint32_t subGrid, int64_t south, int64_t north,
                                                      float cell[8]) const {
    return nodeCache_->cell(subGrid, south, north, cell);
}

template <bool wholeCell>
[[gnu::always_inline]] inline ErrorCode ShiftGrid::evaluate(std::size_t k, double lambdaW,
                                                            double phiS, double &deltaLambda,
                                                            double &deltaPhi) const {
    const SubGridHeader &h = subGridHeaders_[k];
    const SubGridNodes &nodes = subGridNodes_[k];
    const int64_t nodesPerRow = nodes.nodesPerRow;

    const double x = (lambdaW - h.eLong) / h.longInc;
    const double y = (phiS - h.sLat) / h.latInc;
    const double columnValue = std::floor(x);
    const double rowValue = std::floor(y);
    if (!fitsInt32(columnValue) || !fitsInt32(rowValue)) return ErrorCode::outsideGrid;
    const int32_t column = static_cast<int32_t>(columnValue);
    const int32_t row = static_cast<int32_t>(rowValue);
    const double fx = x - column;
    const double fy = y - row;
    if (wholeCell && (column < 0 || row < 0 || column >= nodes.nodesPerRow - 1 ||
                      row >= nodes.rowCount - 1))
        return ErrorCode::outsideGrid;

    // Nodes run east to west within a row, rows south to north.  Without
    // `wholeCell` only the first and last index are tested: an inverse
    // estimate just east or west of the sub-grid takes its nodes by index,
    // as long as both stay in range.  64-bit, since row times nodesPerRow
    // can exceed 32 bits.
    const int64_t a = row * nodesPerRow + column;  // south-east corner
    const int64_t a1 = a + 1;                      // south-west
    const int64_t b = a + nodesPerRow;             // north-east
    const int64_t c = b + 1;                       // north-west
    if (a < 0 || c >= nodes.nodeCount) return ErrorCode::outsideGrid;

    float latA, latA1, latB, latC, lonA, lonA1, lonB, lonC;
    if (!nodeCache_) [[likely]] {
        const float *lat = latShifts_[k].data();
        const float *lon = lonShifts_[k].data();
        latA = lat[a], latA1 = lat[a1], latB = lat[b], latC = lat[c];
        lonA = lon[a], lonA1 = lon[a1], lonB = lon[b], lonC = lon[c];
    } else {
        float cell[8];
        const ErrorCode error = cellFromSource(static_cast<uint32_t>(k), a, b, cell);
        if (error != ErrorCode::none) return error;
        latA = cell[0], lonA = cell[1], latA1 = cell[2], lonA1 = cell[3];
        latB = cell[4], lonB = cell[5], latC = cell[6], lonC = cell[7];
    }

    const CellNodes<double> weights = cellWeights(fx, fy);
    deltaPhi = interpolateShift<double>(weights, {latA, latA1, latB, latC});
    deltaLambda = interpolateShift<double>(weights, {lonA, lonA1, lonB, lonC});
    return ErrorCode::none;
}

ErrorCode ShiftGrid::shiftsAt(uint32_t subGrid, double lambdaW, double phiS, double &deltaLambda,
                              double &deltaPhi) const {
    return evaluate<true>(subGrid, lambdaW, phiS, deltaLambda, deltaPhi);
}

ErrorCode ShiftGrid::shiftPoint(CoordPair &point, bool forward) const {
    if (subGridHeaders_.empty()) return ErrorCode::gridNotInitialised;

    const double lambdaW0 = point.x * arcSecondsPerDegree * -1.0;
    const double phiS0 = point.y * arcSecondsPerDegree;
    const int evaluations = forward ? forwardEvaluations : inverseEvaluations;

    const int32_t found = subGridAt(lambdaW0, phiS0);
    if (found < 0) return ErrorCode::outsideGrid;
    const std::size_t k = static_cast<std::size_t>(found);

    double lambdaW = lambdaW0;
    double phiS = phiS0;
    for (int evaluation = 0; evaluation < evaluations; ++evaluation) {
        double deltaLambda, deltaPhi;
        const ErrorCode error = evaluate<false>(k, lambdaW, phiS, deltaLambda, deltaPhi);
        if (error != ErrorCode::none) return error;
        nextEstimate(forward, lambdaW0, phiS0, deltaLambda, deltaPhi, lambdaW, phiS);
    }

    point.x = (lambdaW * -1.0) / arcSecondsPerDegree;
    point.y = phiS / arcSecondsPerDegree;
    return ErrorCode::none;
}

}  // namespace tolvex
