#include "ntv2/grid_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "ntv2/ntv2_format.h"
#include "platform/file_system.h"

namespace tolvex {

using namespace ntv2;

namespace {

// The inverse direction is a fixed-point iteration without a convergence
// test: the shifts are taken at the input, then at three estimates.
constexpr int forwardEvaluations = 1;
constexpr int inverseEvaluations = 4;
constexpr double arcSecondsPerDegree = 3600.0;
// Node records read per fread while a sub-grid is loaded into memory.
constexpr std::size_t nodeRecordsPerChunk = 256;

// Reads exactly `size` bytes at `offset`; false on a seek failure or a short read.
bool readAt(std::FILE *file, int64_t offset, unsigned char *buffer, std::size_t size) {
    // Offsets are below 2^31 (checked against the file's size), so they fit a long.
    if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fread(buffer, 1, size, file) == size;
}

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

}  // namespace

ErrorCode GridFile::load(const char *path) {
    try {
        const ErrorCode error = openAndReadHeaders(path);
        if (error != ErrorCode::none) closeFile();
        return error;
    } catch (const std::bad_alloc &) {
        // Only the sub-grid tables allocate, after the old ones are gone:
        // what they hold now is incomplete.
        releaseTables();
        closeFile();
        return ErrorCode::outOfMemory;
    }
}

ErrorCode GridFile::openAndReadHeaders(const char *path) {
    if (!pathExists(path)) return ErrorCode::cannotOpenFile;
    closeFile();
    file_ = openForSharedReading(path);
    if (file_ == nullptr) return ErrorCode::cannotOpenFile;

    unsigned char key[keySize];
    if (!readAt(file_, numSrecKey, key, keySize) ||
        std::memcmp(key, numSrecKeyText, keySize) != 0)
        return ErrorCode::readError;

    unsigned char axes[axesBlockSize];
    if (!readAt(file_, axesBlockStart, axes, axesBlockSize)) return ErrorCode::readError;
    majorFrom_ = readDouble(axes, majorFValue);
    minorFrom_ = readDouble(axes, minorFValue);
    majorTo_ = readDouble(axes, majorTValue);
    minorTo_ = readDouble(axes, minorTValue);

    releaseTables();
    const ErrorCode error = readSubGrids();
    // A grid read only in part must never serve a point.
    if (error != ErrorCode::none) releaseTables();
    return error;
}

ErrorCode GridFile::readSubGrids() {
    // Every count and offset below is checked against the file's size before
    // it is used, so no table grows beyond what the file can hold.
    if (std::fseek(file_, 0, SEEK_END) != 0) return ErrorCode::readError;
    const long endPosition = std::ftell(file_);
    if (endPosition < 0 || endPosition >= fileSizeLimit) return ErrorCode::readError;
    const int64_t fileSize = endPosition;

    unsigned char counts[numFileValue + 4];
    if (!readAt(file_, 0, counts, sizeof counts)) return ErrorCode::readError;
    const int64_t overviewRecords = readInt32(counts, numOrecValue);
    const int64_t subGridRecords = readInt32(counts, numSrecValue);
    const int64_t subGridCount = readInt32(counts, numFileValue);
    if (overviewRecords < 0 || subGridRecords < standardRecordCount || subGridCount < 0 ||
        subGridCount > maxSubGridCount)
        return ErrorCode::readError;

    const int64_t subGridHeaderSize = subGridRecords * int64_t{recordSize};
    int64_t offset = overviewRecords * int64_t{recordSize};
    if (offset + subGridCount * subGridHeaderSize > fileSize) return ErrorCode::readError;

    subGridHeaders_.reserve(static_cast<std::size_t>(subGridCount));
    subGridNodes_.reserve(static_cast<std::size_t>(subGridCount));
    latShifts_.reserve(static_cast<std::size_t>(subGridCount));
    lonShifts_.reserve(static_cast<std::size_t>(subGridCount));
    nodesOnFile_ = false;
    int64_t nodeTotal = 0;

    for (int64_t k = 0; k < subGridCount; ++k) {
        // Records beyond the eleventh are skipped unread.
        unsigned char buffer[headerSize];
        if (offset + subGridHeaderSize > fileSize || !readAt(file_, offset, buffer, headerSize))
            return ErrorCode::readError;
        const SubGridHeader header{readDouble(buffer, sLatValue),   readDouble(buffer, nLatValue),
                                   readDouble(buffer, eLongValue),  readDouble(buffer, wLongValue),
                                   readDouble(buffer, latIncValue), readDouble(buffer, longIncValue)};
        const int64_t nodeCount = readInt32(buffer, gsCountValue);
        offset += subGridHeaderSize;
        if (!isUsableHeader(header) || nodeCount < 0 ||
            offset + nodeCount * int64_t{recordSize} > fileSize)
            return ErrorCode::readError;

        const SubGridNodes nodes{static_cast<int32_t>(nodeCount), static_cast<int32_t>(offset)};
        subGridHeaders_.push_back(header);
        subGridNodes_.push_back(nodes);
        nodeTotal += nodeCount;

        if (!nodesOnFile_) {
            std::vector<float> latShifts, lonShifts;
            if (nodeTotal > maxNodesInMemory) {
                nodesOnFile_ = true;
            } else {
                try {
                    latShifts.resize(static_cast<std::size_t>(nodeCount));
                    lonShifts.resize(static_cast<std::size_t>(nodeCount));
                } catch (const std::bad_alloc &) {
                    // No memory for the node shifts is no error: they are
                    // read from the open file instead, like a large grid's.
                    nodesOnFile_ = true;
                }
            }
            if (nodesOnFile_) {
                // From here on every sub-grid's nodes, earlier ones included,
                // are served from the file.
                latShifts_ = {};
                lonShifts_ = {};
            } else {
                const ErrorCode error = readNodeShifts(nodes, latShifts, lonShifts);
                if (error != ErrorCode::none) return error;
                latShifts_.push_back(std::move(latShifts));
                lonShifts_.push_back(std::move(lonShifts));
            }
        }
        offset += nodeCount * int64_t{recordSize};
    }
    return ErrorCode::none;
}

ErrorCode GridFile::readNodeShifts(const SubGridNodes &nodes, std::vector<float> &latShifts,
                                   std::vector<float> &lonShifts) {
    unsigned char chunk[nodeRecordsPerChunk * recordSize];
    const std::size_t count = static_cast<std::size_t>(nodes.nodeCount);
    for (std::size_t first = 0; first < count; first += nodeRecordsPerChunk) {
        const std::size_t records = std::min(nodeRecordsPerChunk, count - first);
        const int64_t offset = nodes.firstNodeOffset + static_cast<int64_t>(first * recordSize);
        if (!readAt(file_, offset, chunk, records * recordSize)) return ErrorCode::readError;
        for (std::size_t i = 0; i < records; ++i) {
            latShifts[first + i] = readFloat(chunk, i * recordSize + latShiftValue);
            lonShifts[first + i] = readFloat(chunk, i * recordSize + lonShiftValue);
        }
    }
    return ErrorCode::none;
}

ErrorCode GridFile::readNodeRecord(const SubGridNodes &nodes, int64_t index, float &latShift,
                                   float &lonShift) {
    unsigned char record[recordSize];
    // The file may have been cut short since it was loaded: garbage must not
    // be interpolated.
    if (!readAt(file_, nodes.firstNodeOffset + index * int64_t{recordSize}, record, recordSize))
        return ErrorCode::readError;
    latShift = readFloat(record, latShiftValue);
    lonShift = readFloat(record, lonShiftValue);
    return ErrorCode::none;
}

void GridFile::closeFile() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    file_ = nullptr;
    // A grid whose node shifts were served from this file cannot serve any more.
    if (nodesOnFile_) releaseTables();
}

void GridFile::releaseTables() {
    subGridNodes_ = {};
    subGridHeaders_ = {};
    latShifts_ = {};
    lonShifts_ = {};
    nodesOnFile_ = false;
}

void GridFile::release() {
    releaseTables();
    closeFile();
}

ErrorCode GridFile::checkEllipsoids(const Ellipsoid &source, const Ellipsoid &target,
                                    bool forward) const {
    // The file shifts from its "from" ellipsoid to its "to" ellipsoid; the
    // inverse direction runs it backwards.  NaN axes fail the comparisons.
    const Ellipsoid &from = forward ? source : target;
    const Ellipsoid &to = forward ? target : source;
    const bool fits = std::fabs(from.semiMajorAxis - majorFrom_) < 1.0 &&
                      std::fabs(from.semiMinorAxis - minorFrom_) < 1.0 &&
                      std::fabs(to.semiMajorAxis - majorTo_) < 1.0 &&
                      std::fabs(to.semiMinorAxis - minorTo_) < 1.0;
    return fits ? ErrorCode::none : ErrorCode::gridMismatch;
}

ErrorCode GridFile::shiftPoint(CoordPair &point, bool forward) {
    if (subGridHeaders_.empty()) return ErrorCode::gridNotInitialised;

    const double lambdaW0 = point.x * arcSecondsPerDegree * -1.0;
    const double phiS0 = point.y * arcSecondsPerDegree;
    const int evaluations = forward ? forwardEvaluations : inverseEvaluations;

    // Sub-grids are not nested by PARENT here: where they overlap, the one
    // later in the file wins.  Bounds are inclusive south and east only.
    std::size_t k = subGridHeaders_.size();
    for (;;) {
        if (k == 0) return ErrorCode::outsideGrid;
        --k;
        const SubGridHeader &h = subGridHeaders_[k];
        if (h.sLat <= phiS0 && phiS0 < h.nLat && h.eLong <= lambdaW0 && lambdaW0 < h.wLong) break;
    }
    const SubGridHeader &h = subGridHeaders_[k];
    const SubGridNodes &nodes = subGridNodes_[k];

    // With the point inside, wLong > eLong, so at least one node per row;
    // a spacing tiny against the bounds can still exceed any integer.
    const double nodesPerRowValue = std::floor((h.wLong - h.eLong) / h.longInc + 0.5) + 1.0;
    if (!fitsInt32(nodesPerRowValue) || nodesPerRowValue < 1.0) return ErrorCode::outsideGrid;
    const int64_t nodesPerRow = static_cast<int32_t>(nodesPerRowValue);

    double lambdaW = lambdaW0;
    double phiS = phiS0;
    for (int evaluation = 0; evaluation < evaluations; ++evaluation) {
        const double x = (lambdaW - h.eLong) / h.longInc;
        const double y = (phiS - h.sLat) / h.latInc;
        const double columnValue = std::floor(x);
        const double rowValue = std::floor(y);
        if (!fitsInt32(columnValue) || !fitsInt32(rowValue)) return ErrorCode::outsideGrid;
        const int32_t column = static_cast<int32_t>(columnValue);
        const int32_t row = static_cast<int32_t>(rowValue);
        const double fx = x - column;
        const double fy = y - row;

        // Nodes run east to west within a row, rows south to north.  Only the
        // first and last index are tested: an inverse estimate just east or
        // west of the sub-grid takes its nodes by index, as long as both stay
        // in range.  64-bit, since row times nodesPerRow can exceed 32 bits.
        const int64_t a = row * nodesPerRow + column;  // south-east corner
        const int64_t a1 = a + 1;                      // south-west
        const int64_t b = a + nodesPerRow;             // north-east
        const int64_t c = b + 1;                       // north-west
        if (a < 0 || c >= nodes.nodeCount) return ErrorCode::outsideGrid;

        float latA, latA1, latB, latC, lonA, lonA1, lonB, lonC;
        if (!nodesOnFile_) {
            const float *lat = latShifts_[k].data();
            const float *lon = lonShifts_[k].data();
            latA = lat[a], latA1 = lat[a1], latB = lat[b], latC = lat[c];
            lonA = lon[a], lonA1 = lon[a1], lonB = lon[b], lonC = lon[c];
        } else {
            ErrorCode error = readNodeRecord(nodes, a, latA, lonA);
            if (error == ErrorCode::none) error = readNodeRecord(nodes, a1, latA1, lonA1);
            if (error == ErrorCode::none) error = readNodeRecord(nodes, b, latB, lonB);
            if (error == ErrorCode::none) error = readNodeRecord(nodes, c, latC, lonC);
            if (error != ErrorCode::none) return error;
        }

        const double wA = (1.0 - fx) * (1.0 - fy);
        const double wA1 = fx * (1.0 - fy);
        const double wB = (1.0 - fx) * fy;
        const double wC = fx * fy;
        // Summed in exactly this order: results are compared to the last bit.
        const double deltaPhi = ((wA1 * latA1 + wA * latA) + wB * latB) + wC * latC;
        const double deltaLambda = ((wA1 * lonA1 + wA * lonA) + wB * lonB) + wC * lonC;

        if (forward) {
            lambdaW = lambdaW + deltaLambda;
            phiS = phiS + deltaPhi;
        } else {
            lambdaW = lambdaW0 - deltaLambda;
            phiS = phiS0 - deltaPhi;
        }
    }

    point.x = (lambdaW * -1.0) / arcSecondsPerDegree;
    point.y = phiS / arcSecondsPerDegree;
    return ErrorCode::none;
}

}  // namespace tolvex
