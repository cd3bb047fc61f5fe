// SPDX-License-Identifier: MIT
#include "ntv2/grid_file.h"

namespace tolvex {

ErrorCode GridFile::load(const char *path, bool *pastOverview) {
    bool past = false;
    std::unique_ptr<const ShiftGrid> loaded;
    const ErrorCode error = ShiftGrid::load(path, loaded, past);
    if (pastOverview) *pastOverview = error != ErrorCode::none && past;
    if (error == ErrorCode::none) {
        grid_ = std::move(loaded);
    } else if (past || nodesOnFile()) {
        grid_.reset();
    }
    return error;
}

}  // namespace tolvex
