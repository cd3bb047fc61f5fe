// Time per point of the main path (Gauss-Krueger strip 3 on DHDN90 to UTM on
// ETRS89) through the library, through PROJ and through the bare stages, and
// of the library's other situations (grid on file, no shift, static use
// off).  All run in one process, so their ratios hold on a noisy machine.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "padded_grid.h"
#include "sample_points.h"
#include "transform_paths.h"

namespace tolvex::bench {
namespace {

const std::vector<CoordPair> mainPathPoints = gaussKruegerStrip3Points();
const std::vector<CoordPair> geographicPoints = wgs84Points();
std::string paddedGrid;

// One benchmark iteration transforms every sample point once.
template <typename Path>
void transformAll(benchmark::State &state, Path &path, const std::vector<CoordPair> &points) {
    std::size_t failures = 0;
    for (auto _ : state) {
        for (const CoordPair &point : points) {
            CoordPair result;
            failures += path.transform(point, result) ? 0 : 1;
            benchmark::DoNotOptimize(result);
        }
    }
    if (failures != 0) state.SkipWithError("a point failed");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}

void libraryGridInMemory(benchmark::State &state) {
    LibraryPath path(gaussKruegerToUtm, beta2007Grid, true);
    transformAll(state, path, mainPathPoints);
}

void libraryGridOnFile(benchmark::State &state) {
    LibraryPath path(gaussKruegerToUtm, paddedGrid, true);
    transformAll(state, path, mainPathPoints);
}

void libraryStaticUseOff(benchmark::State &state) {
    LibraryPath path(gaussKruegerToUtm, beta2007Grid, false);
    transformAll(state, path, mainPathPoints);
}

void libraryWgs84ToUtm(benchmark::State &state) {
    LibraryPath path(wgs84ToUtm, "", true);
    transformAll(state, path, geographicPoints);
}

void bareStages(benchmark::State &state) {
    StagePath path(beta2007Grid);
    transformAll(state, path, mainPathPoints);
}

void proj(benchmark::State &state) {
    ProjPath path;
    transformAll(state, path, mainPathPoints);
}

BENCHMARK(libraryGridInMemory);
BENCHMARK(proj);
BENCHMARK(bareStages);
BENCHMARK(libraryGridOnFile);
BENCHMARK(libraryStaticUseOff);
BENCHMARK(libraryWgs84ToUtm);

// Timing a path that computes something else would be worthless: the library
// and its bare stages must agree to the last bit, PROJ to a tenth of a
// millimetre, and the padded grid must really be served from its file.
void checkPathsAgree() {
    LibraryPath library(gaussKruegerToUtm, beta2007Grid, true);
    StagePath stages(beta2007Grid);
    ProjPath reference;
    if (!StagePath(paddedGrid).gridOnFile())
        throw std::runtime_error("the padded grid is held in memory");
    for (const CoordPair &point : mainPathPoints) {
        CoordPair ours, bare, theirs;
        if (!library.transform(point, ours) || !stages.transform(point, bare) ||
            !reference.transform(point, theirs))
            throw std::runtime_error("a sample point fails");
        if (std::memcmp(&ours, &bare, sizeof ours) != 0)
            throw std::runtime_error("the library and its bare stages disagree");
        if (std::fabs(ours.x - theirs.x) > 1e-4 || std::fabs(ours.y - theirs.y) > 1e-4)
            throw std::runtime_error("the library and PROJ disagree");
    }
    LibraryPath onFile(gaussKruegerToUtm, paddedGrid, true);
    for (const CoordPair &point : mainPathPoints) {
        CoordPair fromMemory, fromFile;
        if (!stages.transform(point, fromMemory) || !onFile.transform(point, fromFile) ||
            std::memcmp(&fromMemory, &fromFile, sizeof fromFile) != 0)
            throw std::runtime_error("the grid on file gives other results");
    }
}

}  // namespace
}  // namespace tolvex::bench

int main(int argc, char **argv) {
    using namespace tolvex::bench;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() /
                                          ("tolvex-bench-" + std::to_string(getpid()));
    int status = 0;
    try {
        std::filesystem::create_directory(scratch);
        paddedGrid = (scratch / "padded.gsb").string();
        writePaddedGrid(beta2007Grid, paddedGrid);
        checkPathsAgree();
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "transform_benchmark: %s\n", error.what());
        status = 1;
    }
    benchmark::Shutdown();
    std::filesystem::remove_all(scratch);
    return status;
}
