// SPDX-License-Identifier: MIT
// Whole small files for the fit: the identical points read, the fit file
// read and written.  A fit file is written under a temporary name beside
// its place and takes it only when complete, as the tool's outputs are.
#pragma once

#include <string>

#include "fitting/local_fit.h"

namespace tolvex::cli {

// All of `path` ("-": standard input) into `text`, at most `limit` bytes;
// false with `problem` set ("cannot open X: reason", "X is larger than
// ...") where it cannot be read.
bool readWholeFile(const std::string &path, std::size_t limit, std::string &text,
                   std::string &problem);

// `text` into the file `path`; false with `problem` set where it cannot be
// written, leaving an existing file as it was.
bool writeWholeFile(const std::string &path, const std::string &text, std::string &problem);

// The fit a fit file holds; false with `problem` set ("cannot open FILE:
// reason", "FILE holds no usable fit: field: why").
bool loadFitFile(const std::string &path, fitting::LocalFit &fit, std::string &problem);

}  // namespace tolvex::cli
