// SPDX-License-Identifier: MIT
// GDAL's messages while the tool runs.  Warnings (a value truncated, a name
// shortened) go to standard error as they come, after the progress bar is
// taken away; errors stay GDAL's last error, which the call that failed
// reports in the tool's own words.
#pragma once

#include <string>

#include "progress.h"

namespace tolvex::cli::gis {

class GdalMessages {
public:
    GdalMessages();
    ~GdalMessages();
    GdalMessages(const GdalMessages &) = delete;
    GdalMessages &operator=(const GdalMessages &) = delete;

    // The bar to take away before a warning; null for none.
    void useProgressBar(ProgressBar *bar) { bar_ = bar; }
    void takeAwayBar() {
        if (bar_) bar_->clear();
    }

    // GDAL's last error message, or `fallback` when it has none.
    static std::string lastError(const char *fallback = "unknown error");

private:
    ProgressBar *bar_ = nullptr;
};

}  // namespace tolvex::cli::gis
