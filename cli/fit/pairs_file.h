// SPDX-License-Identifier: MIT
// The identical points of `tolvex fit`: lines `id x y X Y`, the source's
// coordinates and then the target's, read as the tool reads files of
// coordinates.  Blank lines and comments (#) are skipped; further fields
// after the five are kept out of the fit.  The separator (';', tab, ',' or
// blanks, or -d) is the first under which the first data line holds an
// ID and four numbers; a decimal comma is read where the separator is not
// a comma and those numbers carry one (or --decimal-comma says so); the
// first line is a header when none of its fields is a number and the next
// line is data (or --header says so).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/messages.h"
#include "fitting/local_fit.h"

namespace tolvex::cli {

struct PairsRequest {
    char delimiter = 0;  // 0: found from the first data line
    bool decimalComma = false;
    bool header = false;
};

struct PairsFile {
    std::vector<fitting::IdenticalPoint> points;
    std::vector<uint64_t> lines;  // each point's line number, from 1
    char delimiter = 0;
    bool decimalComma = false;
    uint64_t headerLine = 0;  // 0 for none
};

// Reads the text of a pairs file named `name` in messages.  False, with
// `problem` set ("NAME:LINE: reason", in `language`), where a line holds
// no identical point or an ID occurs twice.
bool readPairs(std::string_view text, const std::string &name, const PairsRequest &request,
               MessageLanguage language, PairsFile &pairs, std::string &problem);

}  // namespace tolvex::cli
