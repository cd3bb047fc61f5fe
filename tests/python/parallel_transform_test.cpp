// SPDX-License-Identifier: MIT
// Cutting an array across threads must not change a single result bit or
// status, wherever the cuts fall; under ThreadSanitizer this also shows the
// threads sharing one Grid without a race.
#include "parallel_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "engine/grid.h"
#include "engine/grid_chain.h"
#include "engine/transformer.h"
#include "support/refused_threads.h"

namespace tolvex {
namespace {

const char *const beta2007Path = "/usr/share/proj/BETA2007.gsb";
const CoordinateSystem gk3{2, 162, 3, false};
const CoordinateSystem utm32{3, 163, 32, true};

struct Points {
    std::vector<double> x, y;
};

// Gauss-Krueger strip 3 over Germany; every 50th point far outside the
// grid and every 97th not a number, so failures fall on and beside cuts.
Points samplePoints(std::size_t count) {
    std::mt19937_64 random(2007);
    std::uniform_real_distribution<double> easting(3420000.0, 3580000.0);
    std::uniform_real_distribution<double> northing(5280000.0, 6000000.0);
    Points p;
    for (std::size_t i = 0; i < count; ++i) {
        p.x.push_back(i % 50 == 7 ? 3000000.0 : easting(random));
        p.y.push_back(i % 97 == 3 ? std::nan("") : northing(random));
    }
    return p;
}

struct Results {
    std::vector<double> x, y;
    std::vector<uint16_t> status;
    std::size_t failed = 0;
};

bool sameBits(const std::vector<double> &a, const std::vector<double> &b) {
    // memcmp must not see the null data of an empty vector.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

class ParallelTransform : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(beta2007Path))
            << beta2007Path << " is missing: install the Debian package proj-data";
        ASSERT_EQ(Grid::load(beta2007Path, grid), ErrorCode::none);
        grids = std::make_shared<GridChain>(std::vector<std::shared_ptr<const Grid>>{grid});
    }

    Results run(const Points &p, unsigned threads, bool failNan) {
        Results r;
        const std::size_t count = p.x.size();
        r.x.assign(count, -1.0);
        r.y.assign(count, -1.0);
        r.status.assign(count, 999);
        r.failed = transformParallel({gk3, utm32, grids, count, p.x.data(), p.y.data(),
                                      r.x.data(), r.y.data(), r.status.data(), failNan,
                                      threads});
        return r;
    }

    std::shared_ptr<const Grid> grid;
    std::shared_ptr<const GridChain> grids;
};

TEST_F(ParallelTransform, AnyCutGivesTheSingleTransformersBits) {
    const Points p = samplePoints(100003);
    Results expected;
    expected.x.resize(p.x.size());
    expected.y.resize(p.x.size());
    expected.status.resize(p.x.size());
    Transformer single(grid);
    expected.failed = single.transform(gk3, utm32, p.x.size(), p.x.data(), p.y.data(),
                                       expected.x.data(), expected.y.data(),
                                       expected.status.data());
    ASSERT_GT(expected.failed, 2000u);
    ASSERT_LT(expected.failed, 5000u);

    for (unsigned threads : {1u, 2u, 3u, 6u, 7u, 0u}) {
        SCOPED_TRACE(threads);
        const Results r = run(p, threads, false);
        EXPECT_EQ(r.failed, expected.failed);
        EXPECT_TRUE(sameBits(r.x, expected.x));
        EXPECT_TRUE(sameBits(r.y, expected.y));
        EXPECT_EQ(r.status, expected.status);
    }
}

TEST_F(ParallelTransform, FailedPointsGetNanOnlyWhenAsked) {
    const Points p = samplePoints(40000);
    const Results zeros = run(p, 2, false);
    const Results nans = run(p, 2, true);
    ASSERT_EQ(zeros.status, nans.status);
    for (std::size_t i = 0; i < p.x.size(); ++i) {
        if (zeros.status[i] == 0) {
            ASSERT_EQ(std::memcmp(&zeros.x[i], &nans.x[i], sizeof(double)), 0) << i;
            continue;
        }
        ASSERT_EQ(zeros.x[i], 0.0) << i;
        ASSERT_EQ(zeros.y[i], 0.0) << i;
        ASSERT_TRUE(std::isnan(nans.x[i]) && std::isnan(nans.y[i])) << i;
    }
}

TEST_F(ParallelTransform, MoreThreadsThanRunsAndEmptyArraysAreHarmless) {
    for (std::size_t count : {0u, 1u, 5u, 16383u}) {
        SCOPED_TRACE(count);
        const Points p = samplePoints(count);
        const Results many = run(p, 64, true);
        const Results one = run(p, 1, true);
        EXPECT_EQ(many.failed, one.failed);
        EXPECT_TRUE(sameBits(many.x, one.x));
        EXPECT_EQ(many.status, one.status);
    }
}

// A thread that cannot be started (address space or thread quota used up)
// aborted the whole process; its runs go to the threads there are.
TEST_F(ParallelTransform, ThreadsThatCannotStartLeaveTheirRunsToTheCallingThread) {
    const Points p = samplePoints(8 * 4096 + 5);
    const Results expected = run(p, 1, true);
    Results refused;
    {
        testing::RefusedThreads noThreads;
        if (!noThreads.active()) GTEST_SKIP() << "this system cannot refuse new threads";
        refused = run(p, 8, true);
    }
    EXPECT_EQ(refused.failed, expected.failed);
    EXPECT_TRUE(sameBits(refused.x, expected.x));
    EXPECT_TRUE(sameBits(refused.y, expected.y));
    EXPECT_EQ(refused.status, expected.status);
}

}  // namespace
}  // namespace tolvex
