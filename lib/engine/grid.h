// Grid: one NTv2 grid-shift file, loaded once and read-only afterwards.  A
// loaded Grid may be shared by any number of Transformers in any number of
// threads without a lock.
#pragma once

#include <memory>

#include "frame/error_code.h"

namespace tolvex {

class GridFile;

class Grid {
public:
    // Loads the NTv2 file at `path`.  Returns ErrorCode::none with `grid`
    // set, or cannotOpenFile (19), readError (20) or outOfMemory (18) with
    // `grid` untouched.  Never throws.
    static ErrorCode load(const char *path, std::shared_ptr<const Grid> &grid);

    ~Grid();
    Grid(const Grid &) = delete;
    Grid &operator=(const Grid &) = delete;

    // The loaded file's tables and interpolation.
    GridFile &file() const { return *file_; }

private:
    Grid() = default;
    GridFile *file_ = nullptr;
};

}  // namespace tolvex
