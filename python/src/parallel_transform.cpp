// SPDX-License-Identifier: MIT
#include "parallel_transform.h"

#include <algorithm>
#include <limits>
#include <thread>
#include <vector>

#include "engine/transformer.h"

namespace tolvex {

namespace {

// Below this many points per thread, starting a thread (tens of
// microseconds) costs more than the points take.
constexpr std::size_t minPointsPerThread = 16384;

std::size_t transformRun(const ParallelRequest &r, std::size_t begin, std::size_t end) {
    Transformer transformer(r.grid);
    const std::size_t count = end - begin;
    const std::size_t failed = transformer.transform(r.source, r.target, count, r.x + begin,
                                                     r.y + begin, r.xOut + begin,
                                                     r.yOut + begin, r.status + begin);
    if (failed != 0 && r.failNan) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (std::size_t i = begin; i < end; ++i) {
            if (r.status[i] != 0) r.xOut[i] = r.yOut[i] = nan;
        }
    }
    return failed;
}

}  // namespace

unsigned defaultThreadCount() { return std::max(1u, std::thread::hardware_concurrency()); }

std::size_t transformParallel(const ParallelRequest &r) {
    const std::size_t wanted = r.threads != 0 ? r.threads : defaultThreadCount();
    const std::size_t runs =
        std::max<std::size_t>(1, std::min(wanted, r.count / minPointsPerThread));
    std::vector<std::size_t> failed(runs, 0);
    std::vector<std::thread> threads;
    threads.reserve(runs);
    auto bounds = [&](std::size_t run) { return r.count * run / runs; };
    std::size_t inlineFrom = 1;
    for (std::size_t run = 1; run < runs; ++run) {
        try {
            threads.emplace_back([&, run] { failed[run] = transformRun(r, bounds(run), bounds(run + 1)); });
        } catch (...) {
            break;
        }
        inlineFrom = run + 1;
    }
    // The calling thread takes the first run, and any run no thread took.
    failed[0] = transformRun(r, 0, bounds(1));
    for (std::size_t run = inlineFrom; run < runs; ++run)
        failed[run] = transformRun(r, bounds(run), bounds(run + 1));
    for (std::thread &thread : threads) thread.join();
    std::size_t total = 0;
    for (std::size_t f : failed) total += f;
    return total;
}

}  // namespace tolvex
