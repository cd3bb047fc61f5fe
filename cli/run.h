// SPDX-License-Identifier: MIT
// A whole conversion: the inputs read in chunks of whole lines, the chunks
// converted by worker threads, the results written in input order.  Memory
// stays bounded by the chunks in flight (and the longest line).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "conversion.h"
#include "layout.h"

namespace tolvex::cli {

struct InputFile {
    std::string name;  // as shown in messages
    int fd;
    bool regular;
    uint64_t size;
};

struct RunSettings {
    ConversionSettings conversion;
    LayoutRequest layout;
    unsigned threads = 1;
    bool strict = false;    // stop at the first line that fails
    bool progress = false;  // draw a bar on standard error
};

struct RunResult {
    uint64_t points = 0, failed = 0;
    int status = 0;  // 0, or the exit status of a run that stopped early
};

RunResult runConversion(const std::vector<InputFile> &inputs, int outputFd,
                        const RunSettings &settings, std::shared_ptr<const Grid> grid);

}  // namespace tolvex::cli
