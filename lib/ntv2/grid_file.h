// GridFile: the process's one NTv2 grid-shift file.  (Placeholder until the
// reader lands: it never holds a grid.)
#pragma once

#include <cstdint>

#include "frame/error_code.h"

namespace tolvex {

class GridFile {
public:
    // Loads the NTv2 file at `path`, replacing the current grid.
    ErrorCode load(const char *path);
    uint32_t subGridCount() const { return 0; }
};

}  // namespace tolvex
