// SPDX-License-Identifier: MIT
// A chain of a state's grid and BeTA2007 as survey work meets it: a
// synthetic state grid the size of BWTA2017 (24.4 million nodes, 390 MB,
// served from its file) before BeTA2007 (in memory), and points in the
// clusters of survey jobs, Gauss-Krueger strip 3 to UTM zone 32, in the
// batch engine and point by point; against BeTA2007 alone, for points
// inside the state grid and for points outside it.  All in one process, so
// the ratios hold on a noisy machine.
//
// Each iteration converts 64 jobs of 2048 points, each job in a square
// kilometre of its own, and the next iteration eight other such sets later:
// every job meets the grid's block cache cold, as the jobs of a file do.
// The "Revisited" runs convert four such jobs over and over, their blocks
// cached after the first time: what the cache costs once the file has been
// read.
//
// The state grid is written on the first run to TOLVEX_BENCH_STATE_GRID
// (default /tmp/tolvex-bench-state-grid.gsb) and kept for later runs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/grid.h"
#include "engine/grid_chain.h"
#include "engine/transformer.h"
#include "transform_paths.h"

namespace tolvex::bench {
namespace {

// The state grid: 7.4 to 10.6 degrees east, 47.5 to 49.85 north, a node
// every 2 arc-seconds (about 60 by 40 metres): 5761 x 4231 nodes.
constexpr double stateWest = 7.4, stateEast = 10.6, stateSouth = 47.5, stateNorth = 49.85;
constexpr double spacing = 2.0;  // arc-seconds
constexpr int columns = 5761, rows = 4231;

std::string stateGridPath() {
    const char *path = std::getenv("TOLVEX_BENCH_STATE_GRID");
    return path && *path ? path : "/tmp/tolvex-bench-state-grid.gsb";
}

constexpr std::size_t record = 16;
constexpr std::size_t headerRecords = 11;
constexpr uint64_t fileSize =
    (2 * headerRecords + uint64_t{columns} * rows + 1) * record;

void put(std::string &out, const char *key, const void *value, std::size_t size) {
    char bytes[record] = {};
    std::memcpy(bytes, key, std::min<std::size_t>(std::strlen(key), 8));
    for (std::size_t i = std::strlen(key); i < 8; ++i) bytes[i] = ' ';
    std::memcpy(bytes + 8, value, size);
    out.append(bytes, record);
}
void putInt(std::string &out, const char *key, int32_t value) { put(out, key, &value, 4); }
void putReal(std::string &out, const char *key, double value) { put(out, key, &value, 8); }
void putText(std::string &out, const char *key, const char *value) {
    char text[8];
    std::memset(text, ' ', 8);
    std::memcpy(text, value, std::strlen(value));
    put(out, key, text, 8);
}

// Writes the state grid (little-endian, as this machine is) unless a file
// of its size is there already.  Shifts: a smooth field of BeTA2007's size,
// metres off BeTA2007's own.
void writeStateGrid(const std::string &path) {
    std::error_code error;
    if (std::filesystem::file_size(path, error) == fileSize && !error) return;
    std::fprintf(stderr, "grid_chain_benchmark: writing %s (%.0f MB)\n", path.c_str(), fileSize / 1e6);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    std::string out;
    putInt(out, "NUM_OREC", 11);
    putInt(out, "NUM_SREC", 11);
    putInt(out, "NUM_FILE", 1);
    putText(out, "GS_TYPE", "SECONDS");
    putText(out, "VERSION", "NTv2.0");
    putText(out, "SYSTEM_F", "DHDN90");
    putText(out, "SYSTEM_T", "ETRS89");
    putReal(out, "MAJOR_F", 6377397.155);
    putReal(out, "MINOR_F", 6356078.96282);
    putReal(out, "MAJOR_T", 6378137.0);
    putReal(out, "MINOR_T", 6356752.3141403);
    putText(out, "SUB_NAME", "STATE");
    putText(out, "PARENT", "NONE");
    putText(out, "CREATED", "01-01-26");
    putText(out, "UPDATED", "01-01-26");
    putReal(out, "S_LAT", stateSouth * 3600.0);
    putReal(out, "N_LAT", stateNorth * 3600.0);
    putReal(out, "E_LONG", -stateEast * 3600.0);
    putReal(out, "W_LONG", -stateWest * 3600.0);
    putReal(out, "LAT_INC", spacing);
    putReal(out, "LONG_INC", spacing);
    putInt(out, "GS_COUNT", columns * rows);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    std::vector<float> row(4 * columns, 0.0f);
    for (int r = 0; r < rows; ++r) {
        const double y = stateSouth + r * spacing / 3600.0 - 48.7;
        for (int c = 0; c < columns; ++c) {
            const double x = stateEast - c * spacing / 3600.0 - 9.0;
            row[4 * c] = static_cast<float>(-4.45 + 0.05 * x + 0.03 * y + 0.01 * std::sin(7.0 * x));
            row[4 * c + 1] = static_cast<float>(4.20 - 0.02 * x + 0.04 * y + 0.01 * std::cos(5.0 * y));
        }
        file.write(reinterpret_cast<const char *>(row.data()),
                   static_cast<std::streamsize>(row.size() * sizeof(float)));
    }
    out.clear();
    putText(out, "END", "");
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

constexpr int jobsPerSet = 64, pointsPerJob = 2048, sets = 8;

// Survey jobs: each 2048 points in a square kilometre around a place drawn
// in the given area, in the order they are measured (a job at a time).
std::vector<CoordPair> surveyJobs(double west, double east, double south, double north,
                                  unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> lon(west, east), lat(south, north), metres(-500.0, 500.0);
    Transformer toGaussKrueger;
    std::vector<CoordPair> points;
    for (int job = 0; job < jobsPerSet; ++job) {
        double east0 = 0.0, north0 = 0.0;
        if (toGaussKrueger.transform({coordSysGeographic, refSysDhdn90, 0, false}, gaussKruegerStrip3,
                                     lon(random), lat(random), east0, north0) != ErrorCode::none)
            throw std::runtime_error("a job's place does not project");
        for (int i = 0; i < pointsPerJob; ++i)
            points.push_back({east0 + metres(random), north0 + metres(random)});
    }
    return points;
}

struct JobSet {
    std::vector<CoordPair> points;
    std::vector<double> x, y;
};

std::shared_ptr<const Grid> beta2007, stateGrid;
std::shared_ptr<const GridChain> betaAlone, chain;
std::vector<JobSet> inside, outside, revisited;

void batch(benchmark::State &state, const std::shared_ptr<const GridChain> &grids,
           const std::vector<JobSet> &jobs) {
    Transformer transformer(grids);
    const std::size_t n = jobs[0].x.size();
    std::vector<double> xT(n), yT(n);
    std::size_t failed = 0, next = 0;
    for (auto _ : state) {
        const JobSet &set = jobs[next++ % jobs.size()];
        failed += transformer.transform(gaussKruegerStrip3, utmEtrs89, n, set.x.data(), set.y.data(),
                                        xT.data(), yT.data(), nullptr);
        benchmark::DoNotOptimize(xT.data());
    }
    if (failed != 0) state.SkipWithError("a point failed");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}

void pointByPoint(benchmark::State &state, const std::shared_ptr<const GridChain> &grids,
                  const std::vector<JobSet> &jobs) {
    Transformer transformer(grids);
    std::size_t failed = 0, next = 0;
    for (auto _ : state) {
        for (const CoordPair &p : jobs[next++ % jobs.size()].points) {
            double x, y;
            failed += transformer.transform(gaussKruegerStrip3, utmEtrs89, p.x, p.y, x, y) !=
                      ErrorCode::none;
            benchmark::DoNotOptimize(x);
        }
    }
    if (failed != 0) state.SkipWithError("a point failed");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(jobs[0].points.size()));
}

void batchInsideBeta(benchmark::State &s) { batch(s, betaAlone, inside); }
void batchInsideChain(benchmark::State &s) { batch(s, chain, inside); }
void batchOutsideBeta(benchmark::State &s) { batch(s, betaAlone, outside); }
void batchOutsideChain(benchmark::State &s) { batch(s, chain, outside); }
void pointInsideBeta(benchmark::State &s) { pointByPoint(s, betaAlone, inside); }
void pointInsideChain(benchmark::State &s) { pointByPoint(s, chain, inside); }
void pointOutsideBeta(benchmark::State &s) { pointByPoint(s, betaAlone, outside); }
void pointOutsideChain(benchmark::State &s) { pointByPoint(s, chain, outside); }
void batchRevisitedBeta(benchmark::State &s) { batch(s, betaAlone, revisited); }
void batchRevisitedChain(benchmark::State &s) { batch(s, chain, revisited); }
void pointRevisitedBeta(benchmark::State &s) { pointByPoint(s, betaAlone, revisited); }
void pointRevisitedChain(benchmark::State &s) { pointByPoint(s, chain, revisited); }

BENCHMARK(batchInsideBeta);
BENCHMARK(batchInsideChain);
BENCHMARK(batchOutsideBeta);
BENCHMARK(batchOutsideChain);
BENCHMARK(pointInsideBeta);
BENCHMARK(pointInsideChain);
BENCHMARK(pointOutsideBeta);
BENCHMARK(pointOutsideChain);
BENCHMARK(batchRevisitedBeta);
BENCHMARK(batchRevisitedChain);
BENCHMARK(pointRevisitedBeta);
BENCHMARK(pointRevisitedChain);

// What is compared must be what it claims: the state grid served from its
// file, every inside point shifted by it, every outside point by BeTA2007
// with BeTA2007's own bits.
void prepare() {
    const std::string path = stateGridPath();
    writeStateGrid(path);
    if (Grid::load(beta2007Grid.c_str(), beta2007) != ErrorCode::none ||
        Grid::load(path.c_str(), stateGrid) != ErrorCode::none || !stateGrid->nodesOnFile() ||
        beta2007->nodesOnFile())
        throw std::runtime_error("the grids do not load as planned");
    betaAlone = std::make_shared<const GridChain>(std::vector{beta2007});
    chain = std::make_shared<const GridChain>(std::vector{stateGrid, beta2007});
    for (unsigned set = 0; set < sets; ++set) {
        for (auto [jobs, north] : {std::pair{&inside, 48.0}, std::pair{&outside, 52.0}}) {
            JobSet s;
            s.points = surveyJobs(8.0, 10.0, north, north + 1.5, 2 * set + (jobs == &outside));
            for (const CoordPair &p : s.points) s.x.push_back(p.x), s.y.push_back(p.y);
            jobs->push_back(std::move(s));
        }
    }
    // Four jobs of the first inside set, their blocks few enough to stay.
    JobSet few;
    const std::size_t fewPoints = 4 * static_cast<std::size_t>(pointsPerJob);
    few.points.assign(inside[0].points.begin(), inside[0].points.begin() + fewPoints);
    for (const CoordPair &p : few.points) few.x.push_back(p.x), few.y.push_back(p.y);
    revisited.push_back(std::move(few));
    Transformer chained(chain), alone(betaAlone);
    for (const auto *jobs : {&inside, &outside}) {
        const int expected = jobs == &inside ? 0 : 1;
        for (const CoordPair &p : (*jobs)[0].points) {
            double x1, y1, x2, y2;
            if (chained.transform(gaussKruegerStrip3, utmEtrs89, p.x, p.y, x1, y1) != ErrorCode::none ||
                chained.gridUsed() != expected ||
                alone.transform(gaussKruegerStrip3, utmEtrs89, p.x, p.y, x2, y2) != ErrorCode::none)
                throw std::runtime_error("a point does not take the grid planned for it");
            if (expected == 1 && (std::memcmp(&x1, &x2, sizeof x1) != 0 || std::memcmp(&y1, &y2, sizeof y1) != 0))
                throw std::runtime_error("the chain gives other bits than BeTA2007 outside the state grid");
        }
    }
}

}  // namespace
}  // namespace tolvex::bench

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    int status = 0;
    try {
        tolvex::bench::prepare();
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "grid_chain_benchmark: %s\n", error.what());
        status = 1;
    }
    benchmark::Shutdown();
    return status;
}
