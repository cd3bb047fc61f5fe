// SPDX-License-Identifier: MIT
// libFuzzer target of the quasigeoid readers: the fuzzed bytes become a
// file loaded by its content (GeoTIFF vertical grid, BKG's text or GTX), and
// are read as GTX and as BKG's text from memory too.  A model that loads
// then gives each probed point a finite height anomaly below a kilometre,
// or fails it with 24 leaving zeta untouched, and the batch pass gives the
// per-point bits.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "gridfiles/grid_files.h"
#include "vgrid/vertical_formats.h"
#include "vgrid/vertical_grid.h"

namespace {

using namespace tolvex;

const std::string &path() {
    // In $TMPDIR, which scripts/fuzz points at a directory it removes afterwards.
    static const std::string file = [] {
        const char *directory = std::getenv("TMPDIR");
        return std::string(directory != nullptr ? directory : "/tmp") + "/tolvex-fuzz-geoid-" +
               std::to_string(getpid());
    }();
    return file;
}

void probe(const VerticalGrid &grid) {
    constexpr int steps = 7;
    double longitude[steps * steps], latitude[steps * steps], batch[steps * steps];
    int n = 0;
    for (int i = 0; i < steps; ++i) {
        for (int j = 0; j < steps; ++j, ++n) {
            // From beyond the west and south edges to beyond the east and north.
            longitude[n] = grid.west() + (grid.east() - grid.west()) * (i - 1) / (steps - 3.0);
            latitude[n] = grid.south() + (grid.north() - grid.south()) * (j - 1) / (steps - 3.0);
        }
    }
    grid.anomalies(n, longitude, latitude, batch);
    for (int k = 0; k < n; ++k) {
        double zeta = 12345.0;
        const ErrorCode error = grid.anomalyAt(longitude[k], latitude[k], zeta);
        if (error == ErrorCode::none) {
            if (!std::isfinite(zeta) || std::fabs(zeta) >= 1000.0 || batch[k] != zeta) std::abort();
        } else if (error != ErrorCode::outsideGrid || zeta != 12345.0 || !std::isnan(batch[k])) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    std::shared_ptr<const VerticalGrid> grid;
    std::string problem;
    if (readGtxBytes(data, size, grid, problem) == ErrorCode::none) probe(*grid);
    grid.reset();
    if (readBkgText(std::string_view(reinterpret_cast<const char *>(data), size), grid, problem) ==
        ErrorCode::none)
        probe(*grid);
    grid.reset();
    FILE *file = std::fopen(path().c_str(), "wb");
    if (!file) std::abort();
    if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    const ErrorCode loaded = loadQuasigeoidFile(path(), grid, problem);
    if (loaded == ErrorCode::none) {
        probe(*grid);
    } else if (problem.empty()) {
        std::abort();  // every refusal says why
    }
    return 0;
}
