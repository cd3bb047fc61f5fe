// SPDX-License-Identifier: MIT
// Heights in the batch engine: a 3D conversion (ETRS89 ellipsoidal heights
// to DHHN2016 normal heights through a quasigeoid of GCG2016's size, 30" x
// 45" over Germany, 1021 x 801 nodes, in memory) against the same
// conversion without heights, on the same 4096 points over Germany, in one
// process with the runs interleaved, so that the ratio holds on a busy
// machine.  Three pairs: geographic to UTM (GNSS to the cadastre), UTM to
// geographic, and UTM to UTM with heights only (the plan coordinates stay,
// the heights' positions come from an inverse projection of their own).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/system_names.h"
#include "engine/transformer.h"
#include "vgrid/vertical_grid.h"

namespace tolvex::bench {
namespace {

constexpr std::size_t pointCount = 4096;

std::shared_ptr<const VerticalGrid> quasigeoid;

std::shared_ptr<const VerticalGrid> makeQuasigeoid() {
    VerticalGrid::Contents c;
    c.west = 5.5;
    c.south = 47.0;
    c.lonSpacing = 45.0 / 3600.0;
    c.latSpacing = 30.0 / 3600.0;
    c.columns = 801;
    c.rows = 1021;
    for (uint32_t row = 0; row < c.rows; ++row)
        for (uint32_t column = 0; column < c.columns; ++column) {
            const double lon = c.west + column * c.lonSpacing, lat = c.south + row * c.latSpacing;
            c.anomalies.push_back(static_cast<float>(43.0 + 1.2 * (lon - 10.0) - 0.8 * (lat - 51.0) +
                                                     0.9 * std::sin(0.7 * lon) * std::cos(0.5 * lat)));
        }
    std::shared_ptr<const VerticalGrid> grid;
    std::string problem;
    if (VerticalGrid::make(std::move(c), grid, problem) != ErrorCode::none)
        throw std::runtime_error(problem);
    return grid;
}

struct Points {
    std::vector<double> x, y, z;
};

// Points in `system` (geographic or UTM zone 32): over all of Germany in
// random order (each point's cell elsewhere in the quasigeoid's 3 MB), or
// as a survey's file holds them, within a square of 0.2 degrees (about
// 15 km).
Points pointsIn(const CoordinateSystem &system, bool survey) {
    std::mt19937 draw(17);
    std::uniform_real_distribution<double> lon(survey ? 9.4 : 6.0, survey ? 9.6 : 15.0);
    std::uniform_real_distribution<double> lat(survey ? 51.1 : 47.5, survey ? 51.3 : 55.0);
    std::uniform_real_distribution<double> h(40.0, 1500.0);
    Points p;
    Transformer project;
    const CoordinateSystem etrs89{6, 163, 0, false};
    for (std::size_t i = 0; i < pointCount; ++i) {
        double x = lon(draw), y = lat(draw);
        if (!isGeographic(system) && project.transform(etrs89, system, x, y, x, y) != ErrorCode::none)
            throw std::runtime_error("a sample point does not project");
        p.x.push_back(x);
        p.y.push_back(y);
        p.z.push_back(h(draw));
    }
    return p;
}

void run(benchmark::State &state, const char *from, const char *to, bool heights) {
    CoordinateSystem source = lookUpSystem(from).system, target = lookUpSystem(to).system;
    if (!heights) source.height = target.height = HeightSystem::none;
    const bool survey = state.range(0) != 0;
    static const Points sets[2][2] = {
        {pointsIn(lookUpSystem("etrs89").system, false), pointsIn(lookUpSystem("utm32").system, false)},
        {pointsIn(lookUpSystem("etrs89").system, true), pointsIn(lookUpSystem("utm32").system, true)}};
    const Points &p = sets[survey][isGeographic(source) ? 0 : 1];
    Transformer transformer;
    transformer.setQuasigeoid(quasigeoid);
    std::vector<double> xT(pointCount), yT(pointCount), zT(pointCount);
    std::vector<uint16_t> status(pointCount);
    std::size_t failed = 0;
    for (auto _ : state) {
        failed += heights ? transformer.transform(source, target, pointCount, p.x.data(), p.y.data(),
                                                  p.z.data(), xT.data(), yT.data(), zT.data(),
                                                  status.data())
                          : transformer.transform(source, target, pointCount, p.x.data(), p.y.data(),
                                                  xT.data(), yT.data(), status.data());
        benchmark::DoNotOptimize(xT.data());
        benchmark::DoNotOptimize(zT.data());
    }
    if (failed != 0) state.SkipWithError("a point failed");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pointCount));
}

void geographicToUtm2d(benchmark::State &s) { run(s, "etrs89+h", "utm32+dhhn2016", false); }
void geographicToUtm3d(benchmark::State &s) { run(s, "etrs89+h", "utm32+dhhn2016", true); }
void utmToGeographic2d(benchmark::State &s) { run(s, "utm32+dhhn2016", "etrs89+h", false); }
void utmToGeographic3d(benchmark::State &s) { run(s, "utm32+dhhn2016", "etrs89+h", true); }
void utmToUtm2d(benchmark::State &s) { run(s, "utm32+h", "utm32+dhhn2016", false); }
void utmToUtm3d(benchmark::State &s) { run(s, "utm32+h", "utm32+dhhn2016", true); }

BENCHMARK(geographicToUtm2d)->ArgName("survey")->Arg(0)->Arg(1);
BENCHMARK(geographicToUtm3d)->ArgName("survey")->Arg(0)->Arg(1);
BENCHMARK(utmToGeographic2d)->ArgName("survey")->Arg(0)->Arg(1);
BENCHMARK(utmToGeographic3d)->ArgName("survey")->Arg(0)->Arg(1);
BENCHMARK(utmToUtm2d)->ArgName("survey")->Arg(0)->Arg(1);
BENCHMARK(utmToUtm3d)->ArgName("survey")->Arg(0)->Arg(1);

}  // namespace
}  // namespace tolvex::bench

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    int status = 0;
    try {
        tolvex::bench::quasigeoid = tolvex::bench::makeQuasigeoid();
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "height_benchmark: %s\n", error.what());
        status = 1;
    }
    benchmark::Shutdown();
    return status;
}
