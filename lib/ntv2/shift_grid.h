// SPDX-License-Identifier: MIT
// ShiftGrid: one grid-shift file as loaded: its sub-grid tables, its node
// shifts (in memory, or served from the file through a NodeSource) and the
// bilinear interpolation of those shifts at one point.  NTv2 files are read
// here; readers of other formats fill the same tables (assemble()).
// Read-only once loaded, so any number of threads may use one ShiftGrid at
// once.
//
// Units inside: arc-seconds, longitudes positive WEST, as in the file.  Units
// at shiftPoint(): decimal degrees, longitude positive east.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "frame/error_code.h"
#include "geodesy/coord_pair.h"
#include "geodesy/reference_systems.h"
#include "platform/read_only_file.h"

namespace tolvex {

class NodeCache;
class NodeSource;

// Whether a grid's ellipsoid `axes` stand for the system ellipsoid `wanted`:
// each axis within strictly less than 1 metre.  NaN axes fit nothing.
inline bool ellipsoidFits(const Ellipsoid &axes, const Ellipsoid &wanted) {
    return std::fabs(axes.semiMajorAxis - wanted.semiMajorAxis) < 1.0 &&
           std::fabs(axes.semiMinorAxis - wanted.semiMinorAxis) < 1.0;
}

// The inverse direction is a fixed-point iteration without a convergence
// test: the shifts are taken at the input, then at three estimates.
inline constexpr int forwardEvaluations = 1;
inline constexpr int inverseEvaluations = 4;
inline constexpr double arcSecondsPerDegree = 3600.0;

// Bounds and node spacing of one sub-grid (the header fields of the same
// names), arc-seconds, longitudes positive west: eLong is the smaller
// longitude.  A loaded header has finite values and positive increments.
struct SubGridHeader {
    double sLat;     // southern bound
    double nLat;     // northern bound
    double eLong;    // eastern bound
    double wLong;    // western bound
    double latInc;   // latitude spacing of the nodes
    double longInc;  // longitude spacing of the nodes
};

// Where a sub-grid's node records lie and how they are arranged.  Checked at
// load: nodeCount is rowCount times nodesPerRow as the bounds and spacing
// give them, and every record lies inside the file.
struct SubGridNodes {
    int32_t nodeCount;        // GS_COUNT
    int32_t nodesPerRow;      // at least 1
    int64_t firstNodeOffset;  // bytes from the start of an NTv2 file; 0 for other formats
    int32_t rowCount;         // at least 1
};

class ShiftGrid {
public:
    // Loads the NTv2 file at `path`.  Returns ErrorCode::none with `grid`
    // set, or with `grid` untouched
    //   cannotOpenFile (19)  the path names nothing, is empty, cannot be
    //                        opened or is no regular file (a FIFO, a
    //                        directory, a device);
    //   readError (20)       not an NTv2 file (key "NUM_SREC" missing),
    //                        shorter than its headers and node records say,
    //                        counts or spacing out of range, bounds not
    //                        finite, sub-grid header keys not in their
    //                        places, GS_COUNT not the rows times columns of
    //                        the bounds, a node shift in memory beyond
    //                        1e5 arc-seconds or not a number;
    //   outOfMemory (18)     the tables cannot be allocated.
    // `pastOverview` tells whether the failure came after the overview
    // header (identification and ellipsoid axes) was accepted.  Never throws.
    static ErrorCode load(const char *path, std::unique_ptr<const ShiftGrid> &grid,
                          bool &pastOverview);

    // What a reader of another format hands over: the tables as an NTv2
    // file would fill them, sub-grids in the order in which the later wins
    // where they overlap.  `subGridNodes` need only nodeCount; the rest is
    // derived.  Either every sub-grid's node shifts are in `latShifts` and
    // `lonShifts`, or none are and `nodeSource` serves them.
    struct Contents {
        std::vector<SubGridHeader> subGridHeaders;
        std::vector<SubGridNodes> subGridNodes;
        std::vector<std::vector<float>> latShifts;  // arc-seconds
        std::vector<std::vector<float>> lonShifts;  // arc-seconds, positive west
        std::unique_ptr<const NodeSource> nodeSource;
        double majorFrom = 0.0, minorFrom = 0.0, majorTo = 0.0, minorTo = 0.0;  // metres
    };
    // Checks `contents` as load() checks an NTv2 file (usable bounds and
    // spacing, node counts that fit them, every node shift in memory within
    // 1e5 arc-seconds) and returns none with `grid` set, or readError (20)
    // with `grid` untouched, or outOfMemory (18).  Never throws.
    static ErrorCode assemble(Contents contents, std::unique_ptr<const ShiftGrid> &grid);

    ~ShiftGrid();
    ShiftGrid(const ShiftGrid &) = delete;
    ShiftGrid &operator=(const ShiftGrid &) = delete;

    uint32_t subGridCount() const { return static_cast<uint32_t>(subGridHeaders_.size()); }
    const SubGridHeader &subGridHeader(uint32_t index) const { return subGridHeaders_[index]; }
    const SubGridNodes &subGridNodes(uint32_t index) const { return subGridNodes_[index]; }
    // Whether the node shifts are served from the open file (more than
    // 64000 nodes, or no memory for them at load).  Only then is the file
    // kept open.
    bool nodesOnFile() const { return nodeCache_ != nullptr; }

    // The tables themselves, for the lanes of the batch path, which
    // interpolate as shiftPoint() does.  `index` below subGridCount().
    // A sub-grid's node shifts (arc-seconds, longitude positive west, in
    // file order), or null while the nodes are served from the file.
    const float *latShifts(uint32_t index) const {
        return nodeCache_ ? nullptr : latShifts_[index].data();
    }
    const float *lonShifts(uint32_t index) const {
        return nodeCache_ ? nullptr : lonShifts_[index].data();
    }
    // The same shifts paired, each node's latitude then longitude shift, so
    // that the lanes fetch a node's two with one 64-bit gather; null while
    // the nodes are served from the file.
    const float *pairedShifts(uint32_t index) const {
        return nodeCache_ ? nullptr : pairedShifts_[index].data();
    }
    // The cache that serves an NTv2 file's nodes from the file, or null:
    // nodes in memory, or served by another format's reader.
    const NodeCache *nodeCache() const { return ntv2Cache_; }
    // Whatever serves the nodes from the file, of any format, or null.
    const NodeSource *nodeSource() const { return nodeCache_.get(); }

    // Whether the file's ellipsoids fit the source and target systems' axes
    // (metres) in the direction given: none, or gridMismatch (25), as
    // ellipsoidFits() says for each end.
    ErrorCode checkEllipsoids(const Ellipsoid &source, const Ellipsoid &target,
                              bool forward) const;

    // The ellipsoids the file's shifts start from and end on, as its header
    // gives their axes (metres; NaN where a GeoTIFF grid names a system the
    // reader does not know).
    Ellipsoid sourceEllipsoid() const { return {majorFrom_, minorFrom_}; }
    Ellipsoid targetEllipsoid() const { return {majorTo_, minorTo_}; }

    // Shifts `point` (x longitude, y latitude, decimal degrees) in place:
    // forward applies the interpolated shifts once, inverse inverts them in
    // exactly four evaluations.  Returns none, or gridNotInitialised (23, no
    // sub-grids), outsideGrid (24, no sub-grid holds the point or a cell
    // leaves the node range) or readError (20, a node record could no
    // longer be read from the file, its block holds a damaged shift, or the
    // file was written to since the load, which fails every later point);
    // the point is untouched then.  Allocates nothing; safe from any number of
    // threads at once.
    ErrorCode shiftPoint(CoordPair &point, bool forward) const;

    // The pieces of shiftPoint() for a chain of grids, in the file's units
    // (arc-seconds, longitudes positive west).
    //
    // The sub-grid that shiftPoint() takes for the point: the last in the
    // file whose bounds hold it, south and east bounds inclusive, north and
    // west exclusive; -1 when none does.
    int32_t subGridAt(double lambdaW, double phiS) const;
    // The shifts of sub-grid `subGrid` interpolated at the point, whose cell
    // must lie whole within the sub-grid: none, outsideGrid (24) when it
    // does not, or readError (20) as for shiftPoint().  The same arithmetic
    // as shiftPoint(), so the same bits.
    ErrorCode shiftsAt(uint32_t subGrid, double lambdaW, double phiS, double &deltaLambda,
                       double &deltaPhi) const;

private:
    class Loader;

    ShiftGrid() = default;

    // Fills pairedShifts_ from the node tables in memory.  May throw
    // std::bad_alloc.
    void pairShifts();

    // One evaluation of the interpolated shifts.  `wholeCell`: the cell must
    // lie within the sub-grid; otherwise only its first and last node index
    // are tested, as the library's single grid always has.
    // The shifts of the nodes `south` and `south` + 1, then `north` and
    // `north` + 1, from the node source.
    ErrorCode cellFromSource(uint32_t subGrid, int64_t south, int64_t north, float cell[8]) const;
    template <bool wholeCell>
    ErrorCode evaluate(std::size_t subGrid, double lambdaW, double phiS, double &deltaLambda,
                       double &deltaPhi) const;

    // Entry k of each table belongs to sub-grid k, in file order.  The node
    // tables are empty while the nodes are served from the file.
    std::vector<SubGridNodes> subGridNodes_;
    std::vector<SubGridHeader> subGridHeaders_;
    std::vector<std::vector<float>> latShifts_;  // arc-seconds
    std::vector<std::vector<float>> lonShifts_;  // arc-seconds, positive west
    std::vector<std::vector<float>> pairedShifts_;  // 2 per node: latitude, longitude
    // Ellipsoid axes of the file's source (from) and target (to) system, metres.
    double majorFrom_ = 0.0;
    double minorFrom_ = 0.0;
    double majorTo_ = 0.0;
    double minorTo_ = 0.0;
    // Open only while an NTv2 file's nodes are served from it.
    ReadOnlyFile file_;
    // Present only while the nodes are served from the file, for any format.
    std::unique_ptr<const NodeSource> nodeCache_;
    const NodeCache *ntv2Cache_ = nullptr;  // nodeCache_, when it is an NTv2 file's
};

}  // namespace tolvex
