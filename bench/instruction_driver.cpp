// SPDX-License-Identifier: MIT
// Transforms N points of the main path one way, for an instruction count
// under callgrind.  The counts of two runs with different N, subtracted,
// give the instructions per point without the set-up.
//
//   instruction_driver library|stages|batch|batch-on-file|proj N
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "padded_grid.h"
#include "sample_points.h"
#include "transform_paths.h"

namespace tolvex::bench {
namespace {

template <typename Path>
int transformPoints(Path &path, long count) {
    const std::vector<CoordPair> points = gaussKruegerStrip3Points();
    double sum = 0.0;
    for (long i = 0; i < count; ++i) {
        CoordPair result;
        if (!path.transform(points[static_cast<std::size_t>(i) % points.size()], result)) {
            std::fprintf(stderr, "instruction_driver: point %ld fails\n", i);
            return 1;
        }
        sum += result.x;
    }
    // Printing the sum keeps the compiler from dropping the work.
    std::printf("%.3f\n", sum);
    return 0;
}

int run(const char *pathName, long count) {
    if (std::strcmp(pathName, "library") == 0) {
        LibraryPath path(gaussKruegerToUtm, beta2007Grid, true);
        return transformPoints(path, count);
    }
    if (std::strcmp(pathName, "stages") == 0) {
        StagePath path(beta2007Grid);
        return transformPoints(path, count);
    }
    const bool onFile = std::strcmp(pathName, "batch-on-file") == 0;
    if (std::strcmp(pathName, "batch") == 0 || onFile) {
        // The batch engine, one Transformer, N points in batches of the
        // sample; BeTA2007 in memory, or its padded copy served from the file.
        const PaddedGridCopy padded(beta2007Grid, "instruction_driver");
        std::shared_ptr<const Grid> grid;
        if (Grid::load(onFile ? padded.path().c_str() : beta2007Grid.c_str(), grid) !=
            ErrorCode::none)
            return 1;
        Transformer transformer(grid);
        const std::vector<CoordPair> points = gaussKruegerStrip3Points();
        std::vector<double> xS, yS, xT(points.size()), yT(points.size());
        for (const CoordPair &p : points) xS.push_back(p.x), yS.push_back(p.y);
        double sum = 0.0;
        for (long done = 0; done < count;) {
            const std::size_t n = std::min<std::size_t>(points.size(), count - done);
            if (transformer.transform(gaussKruegerStrip3, utmEtrs89, n, xS.data(), yS.data(),
                                      xT.data(), yT.data(), nullptr) != 0)
                return 1;
            for (std::size_t i = 0; i < n; ++i) sum += xT[i];
            done += static_cast<long>(n);
        }
        std::printf("%.3f\n", sum);
        return 0;
    }
    if (std::strcmp(pathName, "proj") == 0) {
        ProjPath path;
        return transformPoints(path, count);
    }
    std::fprintf(stderr, "usage: instruction_driver library|stages|batch|batch-on-file|proj N\n");
    return 2;
}

}  // namespace
}  // namespace tolvex::bench

int main(int argc, char **argv) {
    if (argc != 3) return tolvex::bench::run("", 0);
    try {
        return tolvex::bench::run(argv[1], std::atol(argv[2]));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "instruction_driver: %s\n", error.what());
        return 1;
    }
}
