// SPDX-License-Identifier: MIT
// The output of a GIS conversion is a new file: one that exists stays as it
// is unless --overwrite replaces it, and an input is never replaced, even
// when the output names it under another name or is one of its sidecar files.
#pragma once

#include <string>
#include <vector>

namespace tolvex::cli::gis {

// Makes room for `output`.  Returns 0 when nothing is in its way (any
// existing dataset there removed with all its files, if `overwrite`), or the
// exit status after a message: 2 when the output is an input, 1 otherwise.
// `inputFiles` are every file of the input dataset.
int makeRoomForOutput(const std::string &output, const std::vector<std::string> &inputFiles,
                      bool overwrite);

}  // namespace tolvex::cli::gis
