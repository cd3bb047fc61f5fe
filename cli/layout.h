// SPDX-License-Identifier: MIT
// Finding where the coordinates stand in a file: the separator and the two
// columns, from the header (when there is one) and the first data line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "conversion.h"

namespace tolvex::cli {

// A column as the user named it: a number from 1, or a header name.
struct ColumnName {
    std::size_t number = 0;  // 0 when `name` is used
    std::string name;
};

struct LayoutRequest {
    char delimiter = 0;            // 0: detect
    bool header = false;           // the first line that is not blank or a comment is a header
    std::vector<ColumnName> columns;  // empty: detect; otherwise easting then northing
};

// Reads the first lines of one file, one at a time, until the layout is
// known.  The layout then holds for the whole file.
class LayoutDetector {
public:
    LayoutDetector(const LayoutRequest &request, const ConversionSettings &settings,
                   std::shared_ptr<const Grid> grid);

    // Starts over for the next file.
    void reset();

    // Looks at line `lineNumber` (without its line end).  Returns false when
    // the layout can never be found (a column name that the header lacks);
    // error() then says why.
    bool feed(std::string_view line, uint64_t lineNumber);

    bool done() const { return layout_.known; }
    const Layout &layout() const { return layout_; }
    const std::string &error() const { return error_; }

private:
    bool resolveColumns(char delimiter, std::size_t &x, std::size_t &y);
    bool tryDelimiter(char delimiter, std::string_view line, bool fallback);

    LayoutRequest request_;
    ConversionSettings settings_;
    Transformer transformer_;
    Layout layout_;
    std::string header_;
    bool headerSeen_ = false;
    std::string error_;
    std::vector<Field> fields_;
};

}  // namespace tolvex::cli
