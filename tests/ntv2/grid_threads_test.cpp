// With multithreading on, threads shifting points through a grid served from
// its file share the file's one position: the lock must keep each thread's
// four seeks and reads together, so every result is the single-thread one.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "ntv2/grid_fixture.h"

namespace tolvex::testing {
namespace {

using GridThreads = GridTest;

struct Point {
    double longitude, latitude;
    bool forward;
};

// Thread t's points: a diagonal of its own through the grid, alternating
// directions, so the threads' reads land in different parts of the file.
std::vector<Point> pointsOf(int thread) {
    std::vector<Point> points;
    for (int i = 0; i < 400; ++i) {
        points.push_back({9.69 + 0.0019 * i + 0.013 * thread, 50.01 + 0.0012 * i + 0.007 * thread,
                          (i + thread) % 2 == 0});
    }
    return points;
}

ShiftResult shift(const Point &p) {
    double longitude = 0.0, latitude = 0.0;
    const int32_t ok = coordtransbeta(p.longitude, p.latitude, geographic, p.forward ? dhdn90 : etrs89,
                                      0, 0, &longitude, &latitude, geographic,
                                      p.forward ? etrs89 : dhdn90, 0, 0);
    return {ok, longitude, latitude, 0};
}

TEST_F(GridThreads, ThreadsShiftingThroughTheFileGetSingleThreadResults) {
    ASSERT_EQ(load(grid64001()), 0);
    ASSERT_TRUE(gridOnFile());
    constexpr int threadCount = 4;

    std::vector<std::vector<ShiftResult>> expected(threadCount);
    for (int t = 0; t < threadCount; ++t)
        for (const Point &p : pointsOf(t)) expected[t].push_back(shift(p));

    ASSERT_EQ(setmultithreading(1), 1);
    std::vector<std::vector<ShiftResult>> got(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &got] {
            for (const Point &p : pointsOf(t)) got[t].push_back(shift(p));
        });
    }
    for (std::thread &thread : threads) thread.join();
    setmultithreading(0);

    for (int t = 0; t < threadCount; ++t) {
        ASSERT_EQ(got[t].size(), expected[t].size());
        for (std::size_t i = 0; i < expected[t].size(); ++i) {
            SCOPED_TRACE("thread " + std::to_string(t) + ", point " + std::to_string(i));
            ASSERT_EQ(expected[t][i].ok, 1);
            ASSERT_EQ(got[t][i].ok, 1);
            ASSERT_EQ(std::memcmp(&got[t][i].longitude, &expected[t][i].longitude, sizeof(double)), 0);
            ASSERT_EQ(std::memcmp(&got[t][i].latitude, &expected[t][i].latitude, sizeof(double)), 0);
        }
    }
}

}  // namespace
}  // namespace tolvex::testing
