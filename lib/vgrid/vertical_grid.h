// SPDX-License-Identifier: MIT
// VerticalGrid: a quasigeoid (or geoid) model, the height anomaly zeta in
// metres on a regular grid of ETRS89 geographic nodes, loaded once and
// read-only afterwards; shared by any number of Transformers in any number
// of threads without a lock.  ETRS89 ellipsoidal heights h become DHHN2016
// normal heights by H = h - zeta, zeta interpolated bilinearly between the
// four nodes around the point, as PROJ's vgridshift does.
//
// The readers of each format (GTX and BKG's text here, PROJ's GeoTIFF
// vertical grids in lib/geotiff) fill a VerticalGrid::Contents, which
// make() checks before anything uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/error_code.h"

namespace tolvex {

// Where the nodes of a quasigeoid too large for memory come from: its file,
// read in blocks on demand and kept in a bounded cache.
class VerticalNodeSource {
public:
    virtual ~VerticalNodeSource() = default;
    // zeta (metres, NaN without a value) of the nodes `south` and `south`
    // + 1, then `north` and `north` + 1, nodes counted rows from the south,
    // each from the west, into values[0..3].  The caller keeps every node
    // below the node count.  Returns none, or readError (20) when a node can
    // no longer be read, lies in a block holding a value that is no height
    // anomaly, or the file was written to since the load (which fails every
    // later call).  Safe from any number of threads at once.
    virtual ErrorCode cell(uint64_t south, uint64_t north, float values[4]) const = 0;
};

class VerticalGrid {
public:
    // The most nodes a grid may hold: GCG2016 has about 1.2 million, a
    // world geoid of one arc-minute 233 million.
    // Held in memory; a larger grid is served from its file (GTX).
    static constexpr std::size_t maxNodes = std::size_t{1} << 26;
    // The most nodes a grid served from its file may have.
    static constexpr uint64_t maxNodesOnFile = uint64_t{1} << 32;

    struct Contents {
        double west = 0.0, south = 0.0;  // the south-west node, degrees east and north
        double lonSpacing = 0.0, latSpacing = 0.0;  // degrees between nodes
        uint32_t columns = 0, rows = 0;              // nodes west to east, south to north
        // zeta of every node in metres, rows from the south, each from the
        // west; NaN where the model has no value.
        std::vector<float> anomalies;
        // Instead of `anomalies`, what serves the nodes from the file.
        std::unique_ptr<const VerticalNodeSource> nodeSource;
    };

    // Checks `contents` (at least 2 x 2 nodes and no more than maxNodes, or
    // maxNodesOnFile with a node source, as many values as nodes, positive finite spacings, the grid within
    // -180..360 degrees of longitude and -90..90 of latitude, values below
    // 1000 m or NaN, a source's values as its blocks are read) and takes it.  Returns none with `grid` set, or
    // readError (20) with `problem` saying why, or outOfMemory (18).
    static ErrorCode make(Contents contents, std::shared_ptr<const VerticalGrid> &grid,
                          std::string &problem);

    // zeta at `longitude`, `latitude` (ETRS89 degrees): none with `zeta`
    // set, or outsideGrid (24) for a point beyond the nodes (the edges
    // belong to the grid) or whose cell has a node without a value, or
    // readError (20) from a node source, with `zeta` untouched.
    ErrorCode anomalyAt(double longitude, double latitude, double &zeta) const;

    // anomalyAt() for `count` points at once, in a pass of its own over a
    // batch (in the vector unit's lanes where the CPU has AVX2): zeta[i]
    // with the bits anomalyAt() gives, or NaN where it fails; where
    // `errors` is given, errors[i] says why (0 where zeta[i] is set).  A grid
    // served from its file takes anomalyAt() point by point.  Returns the
    // number of NaNs.
    std::size_t anomalies(std::size_t count, const double *longitude, const double *latitude,
                          double *zeta, uint16_t *errors = nullptr) const;

    // Whether the nodes are served from the file.
    bool nodesOnFile() const { return c_.nodeSource != nullptr; }
    const VerticalNodeSource *nodeSource() const { return c_.nodeSource.get(); }

    // The nodes' extent in degrees.
    double west() const { return c_.west; }
    double south() const { return c_.south; }
    double east() const { return c_.west + c_.lonSpacing * (c_.columns - 1); }
    double north() const { return c_.south + c_.latSpacing * (c_.rows - 1); }
    uint32_t columns() const { return c_.columns; }
    uint32_t rows() const { return c_.rows; }

private:
    explicit VerticalGrid(Contents contents);
    Contents c_;
    // Nodes per degree, the last node's index in each direction, and
    // whether any node lacks a value: set once, read by every point.
    double perLonDegree_ = 0.0, perLatDegree_ = 0.0;
    double lastColumn_ = 0.0, lastRow_ = 0.0;
    bool hasGaps_ = false;
};

// The EPSG codes of the systems a quasigeoid may be interpolated in: ETRS89
// and its German realisations (2D and 3D), where ETRS89 coordinates are
// used as they are.
bool isEtrs89InterpolationSystem(unsigned epsgCode);

}  // namespace tolvex
