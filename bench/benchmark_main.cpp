// SPDX-License-Identifier: MIT
#include "benchmark_main.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>

#include "padded_grid.h"
#include "transform_paths.h"

namespace tolvex::bench {

// Drives a benchmark program from its arguments to its exit status. An unrecognized argument
// returns 1 before a grid is written. The padded copy lives through `prepare` and the runs, and
// its directory is removed before the handler prints the message.
int runBenchmarks(int argc, char **argv, const std::string &program,
                  const std::function<void(const std::string &paddedGrid)> &prepare) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    int status = 0;
    try {
        const PaddedGridCopy padded(beta2007Grid, "tolvex-" + program);
        prepare(padded.path());
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.what());
        status = 1;
    }
    benchmark::Shutdown();
    return status;
}

}  // namespace tolvex::bench
