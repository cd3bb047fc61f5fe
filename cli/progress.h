// SPDX-License-Identifier: MIT
// The progress bar on standard error: points (or features) done, their
// rate and the time left, redrawn at most five times a second.
#pragma once

#include <chrono>
#include <cstdint>

namespace tolvex::cli {

class ProgressBar {
public:
    // `fd` is a terminal; `totalBytes` the size of all input files, or
    // whatever else the first argument of update() counts; `unit` names
    // what its second argument counts.
    ProgressBar(int fd, uint64_t totalBytes, const char *unit = "points");

    void update(uint64_t bytesDone, uint64_t pointsDone);
    // Removes the bar, before other text goes to the terminal and at the end.
    void clear();

private:
    using Clock = std::chrono::steady_clock;
    int fd_;
    uint64_t totalBytes_;
    const char *unit_;
    Clock::time_point start_, lastDrawn_;
    bool shown_ = false;
};

}  // namespace tolvex::cli
