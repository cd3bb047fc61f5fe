// SPDX-License-Identifier: MIT
// libFuzzer target of the GeoTIFF grid reader: the fuzzed bytes become a
// file, which is loaded by content (a TIFF as a GeoTIFF grid); a grid that
// loads then shifts points in and around each sub-grid in both directions.
// libtiff itself is not instrumented: what is explored is our reading of
// what it hands over (tags, keys, metadata, georeferencing, samples).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/grid.h"
#include "gridfiles/grid_files.h"

namespace {

using namespace tolvex;

constexpr uint32_t subGridsProbed = 4;

const std::string &path() {
    // In $TMPDIR, which scripts/fuzz points at a directory it removes afterwards.
    static const std::string file = [] {
        const char *directory = std::getenv("TMPDIR");
        return std::string(directory != nullptr ? directory : "/tmp") + "/tolvex-fuzz-" +
               std::to_string(getpid()) + ".tif";
    }();
    return file;
}

void shiftBothWays(const Grid &grid, double longitude, double latitude) {
    for (const bool forward : {true, false}) {
        CoordPair point{longitude, latitude};
        grid.shiftPoint(point, forward);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    std::FILE *file = std::fopen(path().c_str(), "wb");
    if (file == nullptr) std::abort();
    if (std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();

    std::shared_ptr<const Grid> grid;
    std::string problem;
    if (loadGridFile(path(), grid, &problem) != ErrorCode::none) return 0;
    const uint32_t count = grid->subGridCount();
    for (uint32_t k = 0; k < count && k < subGridsProbed; ++k) {
        const auto [west, east, south, north] = grid->subGridExtent(k);
        shiftBothWays(*grid, east, south);
        shiftBothWays(*grid, west, north);
        shiftBothWays(*grid, east / 2 + west / 2, south / 2 + north / 2);
        shiftBothWays(*grid, east + (west - east) * 0.999, south + (north - south) * 0.999);
    }
    return 0;
}
