// SPDX-License-Identifier: MIT
// A copy of the BeTA2007 grid that the library must serve from the file.
#pragma once

#include <filesystem>
#include <string>

namespace tolvex::bench {

// Writes to `paddedPath` an NTv2 file holding a padding sub-grid of 59049
// zero-shift nodes far away in the southern hemisphere, then BeTA2007's own
// sub-grid from `beta2007Path`.  Together they hold more than 64000 nodes, so
// the library reads the node shifts from the open file at each point, while
// every point of Germany gets exactly BeTA2007's shifts.  The padding comes
// first because sub-grids are searched from the last one: the search costs
// what it costs with the original file.  Throws std::runtime_error when the
// original is missing or not the single-sub-grid file expected.
void writePaddedGrid(const std::string &beta2007Path, const std::string &paddedPath);

// The padded copy of the grid at `beta2007Path` in a scratch directory of
// its own (named after `owner` and the process), removed with the object.
class PaddedGridCopy {
public:
    PaddedGridCopy(const std::string &beta2007Path, const std::string &owner);
    ~PaddedGridCopy();
    PaddedGridCopy(const PaddedGridCopy &) = delete;
    PaddedGridCopy &operator=(const PaddedGridCopy &) = delete;

    const std::string &path() const { return path_; }

private:
    std::filesystem::path directory_;
    std::string path_;
};

}  // namespace tolvex::bench
