// SPDX-License-Identifier: MIT
// `tolvex fit`: a local transformation fitted on identical points, its
// record printed, and the fit kept for `tolvex --fit` with --save.
//
//     tolvex fit [--model similarity|affine] [--robust] [--exclude ID[:x|:y]]...
//                [--flag-threshold T] [--save FIT.json] [-d D] [--decimal-comma]
//                [--header] [--lang en|de] PAIRS
//
// Exit status: 0 the fit is made (and saved); 2 a wrong command line or
// identical points that give no fit (too few, on one line for the affine,
// an ID twice, a field that is no number, --exclude naming no point);
// 1 a file that cannot be read or written.
#pragma once

#include <string>

namespace tolvex::cli {

// argv[0] is "fit".
int runFitCommand(int argc, const char *const *argv);

std::string fitUsageText();

}  // namespace tolvex::cli
