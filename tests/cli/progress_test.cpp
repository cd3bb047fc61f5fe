// SPDX-License-Identifier: MIT
// The progress bar as a terminal receives it: nothing in the first fifth of
// a second, then one redrawn line, and a clean line when it is removed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "progress.h"

namespace tolvex::cli {
namespace {

std::string drain(int fd) {
    std::string text;
    char buffer[512];
    for (long got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    return text;
}

TEST(CliProgress, DrawsPointsRateAndTimeLeftThenClears) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    ProgressBar bar(ends[1], 1000);
    bar.update(100, 10);
    EXPECT_EQ(drain(ends[0]), "");  // too soon after the start

    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    bar.update(500, 1234);
    const std::string drawn = drain(ends[0]);
    EXPECT_EQ(drawn.rfind("\r[" + std::string(12, '#') + std::string(12, '-') +
                              "]  50%  1234 points  ",
                          0),
              0u)
        << drawn;
    EXPECT_NE(drawn.find(" points/s  0:00:00 left\x1b[K"), std::string::npos) << drawn;

    bar.clear();
    EXPECT_EQ(drain(ends[0]), "\r\x1b[K");
    bar.clear();
    EXPECT_EQ(drain(ends[0]), "");  // nothing shown, nothing to remove
    close(ends[0]);
    close(ends[1]);
}

// A file that grows while it is read goes past the size it had at the
// start: the bar stays full and the time left at zero.
TEST(CliProgress, InputThatGrowsShowsAFullBar) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    ProgressBar bar(ends[1], 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    bar.update(1650, 99);
    const std::string drawn = drain(ends[0]);
    EXPECT_EQ(drawn.rfind("\r[" + std::string(24, '#') + "] 100%  99 points  ", 0), 0u) << drawn;
    EXPECT_NE(drawn.find(" 0:00:00 left"), std::string::npos) << drawn;
    close(ends[0]);
    close(ends[1]);
}

TEST(CliProgress, CountsTheUnitItIsGiven) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    ProgressBar bar(ends[1], 40, "features");
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    bar.update(10, 10);
    const std::string drawn = drain(ends[0]);
    EXPECT_NE(drawn.find("]  25%  10 features  "), std::string::npos) << drawn;
    EXPECT_NE(drawn.find(" features/s  "), std::string::npos) << drawn;
    close(ends[0]);
    close(ends[1]);
}

}  // namespace
}  // namespace tolvex::cli
