#include "engine/grid.h"

#include <new>

#include "ntv2/grid_file.h"

namespace tolvex {

ErrorCode Grid::load(const char *path, std::shared_ptr<const Grid> &grid) {
    try {
        std::shared_ptr<Grid> loaded(new Grid());
        loaded->file_ = new GridFile();
        const ErrorCode error = loaded->file_->load(path ? path : "");
        if (error != ErrorCode::none) return error;
        grid = std::move(loaded);
        return ErrorCode::none;
    } catch (const std::bad_alloc &) {
        return ErrorCode::outOfMemory;
    }
}

Grid::~Grid() { delete file_; }

}  // namespace tolvex
