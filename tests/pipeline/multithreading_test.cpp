// SPDX-License-Identifier: MIT
// With multithreading on, calls from several threads with different systems
// are serialised: each thread gets exactly what a single thread gets, even
// though every call changes the shared parameter cache.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/fresh_library.h"
#include "tolvex.h"

namespace tolvex::testing {
namespace {

// Collects reference answers on the test's own thread, 2000 rounds for each job, then repeats the
// same calls with one thread per job and compares the two sets exactly. The jobs use different
// pairs of systems, so interleaved calls keep asking for different parameters. Both passes go
// through run(), which makes a single call and expects success.
struct Job {
    double x, y;
    uint16_t coordSysS, refSysS, coordSysT, refSysT;
};

const Job jobs[] = {
    {2544876.5, 5471344.1, 2, 162, 6, 162},
    {9.3154, 51.9634, 6, 10, 3, 163},
    {32500000.0, 5538630.703, 3, 163, 2, 163},
    {9.0, 50.0, 6, 162, 2, 162},
};

struct Answer {
    double x, y;
};

Answer run(const Job &job, double offset) {
    Answer a{};
    EXPECT_EQ(coordtransbeta(job.x + offset, job.y, job.coordSysS, job.refSysS, 0, 0, &a.x, &a.y,
                             job.coordSysT, job.refSysT, 0, 0),
              1);
    return a;
}

using Multithreading = FreshLibrary;

TEST_F(Multithreading, ConcurrentMixedSystemsMatchSingleThreadResults) {
    constexpr int rounds = 2000;
    std::vector<std::vector<Answer>> expected(std::size(jobs));
    for (size_t j = 0; j < std::size(jobs); ++j)
        for (int i = 0; i < rounds; ++i) expected[j].push_back(run(jobs[j], i * 1e-6));

    ASSERT_EQ(setmultithreading(1), 1);
    std::vector<std::vector<Answer>> got(std::size(jobs));
    std::vector<std::thread> threads;
    for (size_t j = 0; j < std::size(jobs); ++j) {
        // Each thread appends only to its own got[j] in an outer vector sized beforehand, so the
        // answers need no lock. The index j is captured by value because the loop goes on changing
        // it.
        threads.emplace_back([&, j] {
            for (int i = 0; i < rounds; ++i) got[j].push_back(run(jobs[j], i * 1e-6));
        });
    }
    // Joining first ensures that no call is still running when multithreading is switched off or
    // got is read.
    for (std::thread &t : threads) t.join();
    setmultithreading(0);

    for (size_t j = 0; j < std::size(jobs); ++j) {
        for (int i = 0; i < rounds; ++i) {
            ASSERT_EQ(got[j][i].x, expected[j][i].x) << "job " << j << " round " << i;
            ASSERT_EQ(got[j][i].y, expected[j][i].y) << "job " << j << " round " << i;
        }
    }
}

}  // namespace
}  // namespace tolvex::testing
