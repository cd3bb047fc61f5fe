// SPDX-License-Identifier: MIT
#include "engine/grid.h"

#include <new>

#include "ntv2/grid_file.h"

namespace tolvex {

// Puts a loaded GridFile behind a shared handle: load() fills a new Grid and hands it out through
// `grid` only on success, and the queries after it forward to file_ without checking it for null.
ErrorCode Grid::load(const char *path, std::shared_ptr<const Grid> &grid, bool *pastOverview) {
    if (pastOverview) *pastOverview = false;
    try {
        std::shared_ptr<Grid> loaded(new Grid());
        // From here `loaded` owns the file, so the early return below frees it through ~Grid().
        loaded->file_ = new GridFile();
        const ErrorCode error = loaded->file_->load(path, pastOverview);
        if (error != ErrorCode::none) return error;
        grid = std::move(loaded);
        return ErrorCode::none;
    } catch (const std::bad_alloc &) {
        return ErrorCode::outOfMemory;
    }
}

Grid::~Grid() { delete file_; }

bool Grid::nodesOnFile() const { return file_->nodesOnFile(); }

ErrorCode Grid::checkEllipsoids(const Ellipsoid &source, const Ellipsoid &target,
                                bool forward) const {
    return file_->checkEllipsoids(source, target, forward);
}

ErrorCode Grid::shiftPoint(CoordPair &point, bool forward) const {
    return file_->shiftPoint(point, forward);
}

const ShiftGrid &Grid::shiftGrid() const { return *file_->grid(); }

uint32_t Grid::subGridCount() const { return file_->subGridCount(); }

// The file counts arc-seconds, longitudes positive west.
Grid::Extent Grid::subGridExtent(uint32_t index) const {
    // Dividing by -3600 turns the sign as well as the unit: a stored wLong of -36000 gives 10.0
    // degrees east.
    const SubGridHeader header = file_->subGridHeader(index);
    return {header.wLong / -3600.0, header.eLong / -3600.0, header.sLat / 3600.0,
            header.nLat / 3600.0};
}

}  // namespace tolvex
