// GridFile: the process's one NTv2 grid-shift file, its sub-grid tables and
// the bilinear interpolation of its node shifts at one point.
//
// Units inside: arc-seconds, longitudes positive WEST, as in the file.  Units
// at shiftPoint(): decimal degrees, longitude positive east.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "frame/error_code.h"
#include "geodesy/coord_pair.h"
#include "geodesy/reference_systems.h"

namespace tolvex {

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

// Where a sub-grid's node records lie.  Both values are checked against the
// file's size at load, so every record they name lies inside the file.
struct SubGridNodes {
    int32_t nodeCount;        // GS_COUNT
    int32_t firstNodeOffset;  // bytes from the start of the file
};

class GridFile {
public:
    GridFile() = default;
    ~GridFile() { release(); }
    GridFile(const GridFile &) = delete;
    GridFile &operator=(const GridFile &) = delete;

    // Loads the NTv2 file at `path`, replacing the current grid, and keeps
    // the file open.  Returns ErrorCode::none, or
    //   cannotOpenFile (19)  the path names nothing, is empty, or cannot be opened;
    //   readError (20)       not an NTv2 file (key "NUM_SREC" missing), shorter
    //                        than its headers and node records say, counts or
    //                        spacing out of range, bounds not finite;
    //   outOfMemory (18)     the tables cannot be allocated.
    // Every failure closes the file.  A failure before the sub-grids are read
    // keeps an earlier grid held in memory serving; any other failure, and
    // any failure while the earlier grid was served from its file, leaves no
    // grid.  Never throws.
    ErrorCode load(const char *path);

    // Frees every table and closes the file: no grid afterwards.
    void release();

    // 0 when no grid is held.
    uint32_t subGridCount() const { return static_cast<uint32_t>(subGridHeaders_.size()); }
    // Whether the node shifts are read from the open file at each point
    // (more than 64000 nodes, or no memory for them at load).
    bool nodesOnFile() const { return nodesOnFile_; }
    const SubGridHeader &subGridHeader(uint32_t index) const { return subGridHeaders_[index]; }

    // Whether the file's ellipsoids fit the source and target systems' axes
    // (metres) in the direction given: none, or gridMismatch (25).  Each axis
    // must differ by strictly less than 1 metre.
    ErrorCode checkEllipsoids(const Ellipsoid &source, const Ellipsoid &target,
                              bool forward) const;

    // Shifts `point` (x longitude, y latitude, decimal degrees) in place:
    // forward applies the interpolated shifts once, inverse inverts them in
    // exactly four evaluations.  Returns none, or gridNotInitialised (23, no
    // grid), outsideGrid (24, no sub-grid holds the point or a cell leaves the
    // node range) or readError (20, a node record could not be read); the
    // point is untouched then.  Allocates nothing.
    ErrorCode shiftPoint(CoordPair &point, bool forward);

private:
    ErrorCode openAndReadHeaders(const char *path);
    ErrorCode readSubGrids();
    ErrorCode readNodeShifts(const SubGridNodes &nodes, std::vector<float> &latShifts,
                             std::vector<float> &lonShifts);
    ErrorCode readNodeRecord(const SubGridNodes &nodes, int64_t index, float &latShift,
                             float &lonShift);
    void closeFile();
    void releaseTables();

    std::FILE *file_ = nullptr;
    bool nodesOnFile_ = false;
    // Entry k of each table belongs to sub-grid k, in file order.  The node
    // tables are empty while nodesOnFile_ is set.
    std::vector<SubGridNodes> subGridNodes_;
    std::vector<SubGridHeader> subGridHeaders_;
    std::vector<std::vector<float>> latShifts_;  // arc-seconds
    std::vector<std::vector<float>> lonShifts_;  // arc-seconds, positive west
    // Ellipsoid axes of the file's source (from) and target (to) system, metres.
    double majorFrom_ = 0.0;
    double minorFrom_ = 0.0;
    double majorTo_ = 0.0;
    double minorTo_ = 0.0;
};

}  // namespace tolvex
