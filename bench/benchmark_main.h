// SPDX-License-Identifier: MIT
// The main of a benchmark program: Google Benchmark's own arguments, a
// padded copy of BeTA2007 for the runs that serve the grid from its file,
// the program's check that every path gives the same results, then the runs.
#pragma once

#include <functional>
#include <string>

namespace tolvex::bench {

// `prepare` gets the padded copy's path and throws std::runtime_error when
// the paths disagree; its message then ends the program with status 1.
int runBenchmarks(int argc, char **argv, const std::string &program,
                  const std::function<void(const std::string &paddedGrid)> &prepare);

}  // namespace tolvex::bench
