// SPDX-License-Identifier: MIT
// A conversion as the page asks for it: a tool command line, files in the
// in-memory file system, and the tool's own pipeline on one thread.  What
// the tool writes on standard error goes to a messages file instead.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/grid.h"
#include "engine/grid_chain.h"
#include "options.h"
#include "vgrid/vertical_grid.h"

namespace tolvex::web {

// A command line read as the tool reads it, with the grid it needs.
struct PageRequest {
    cli::Options options;
    std::shared_ptr<const GridChain> grids;  // null when both sides share a datum
    std::shared_ptr<const VerticalGrid> quasigeoid;  // null when no heights are converted
    int status = 0;      // 0, or the tool's exit status for a request that cannot run
    std::string error;   // then why, as the tool says it (without "tolvex: ")
};

// Reads `arguments` (without the program name).  The page always names
// its input files, one output (-o) and the grid (--grid), and the
// quasigeoid (--geoid) once one is loaded, all paths of the in-memory file
// system; a grid or quasigeoid once loaded is kept for later requests.
PageRequest readRequest(const std::vector<std::string> &arguments);

struct PageRun {
    int status = 0;  // the tool's exit status: 0, 1 some points failed (or an error), 2 usage
    uint64_t points = 0, failed = 0;
};

// Runs the request as `tolvex -j 1` would.  Messages about lines and the
// run, and the closing summary, are written to `messagesPath` as the tool
// writes them to standard error.  `progressed` is called after each chunk
// with the input bytes and points done.
PageRun convertForPage(const PageRequest &request, const std::string &messagesPath,
                       const std::function<void(uint64_t, uint64_t)> &progressed);

// The grid at `path`, loaded once and kept for the next runs; none, or
// why it cannot be loaded.
ErrorCode checkGrid(const std::string &path, std::shared_ptr<const Grid> *grid = nullptr);

// The quasigeoid at `path` (GTX or BKG's text), loaded once and kept as
// the grids are; none, or why it cannot be loaded with the reader's
// `problem` in English, as the tool gives it.
ErrorCode checkQuasigeoid(const std::string &path, std::shared_ptr<const VerticalGrid> *quasigeoid,
                          std::string *problem);

// Why a conversion with heights cannot run without a quasigeoid, and where
// GCG2016 comes from.
extern const char *const quasigeoidMissing;

}  // namespace tolvex::web
