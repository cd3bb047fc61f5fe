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

// Header names match without regard to (ASCII) case.
bool sameColumnName(std::string_view a, std::string_view b);

struct LayoutRequest {
    char delimiter = 0;            // 0: detect
    bool header = false;           // the first line that is not blank or a comment is a header
    std::vector<ColumnName> columns;  // empty: detect; otherwise easting then northing
};

// Reads the first lines of one file, one at a time, until the layout is
// known.  The layout then holds for the whole file.  Columns are looked for
// among the first `detectionFields` fields of a line only, so that a line
// of millions of fields costs no more than a short one.
class LayoutDetector {
public:
    static constexpr std::size_t detectionFields = 100;

    LayoutDetector(const LayoutRequest &request, const ConversionSettings &settings,
                   std::shared_ptr<const GridChain> grids);

    // Starts over for the next file.
    void reset();

    // Looks at line `lineNumber` (without its line end).  Returns false when
    // the layout can never be found (a column name that the header lacks,
    // or both coordinates named in one column); error() then says why.
    bool feed(std::string_view line, uint64_t lineNumber);

    bool done() const { return layout_.known; }
    const Layout &layout() const { return layout_; }
    const std::string &error() const { return error_; }

private:
    // The requested columns under one separator, from 0; found[i] false
    // when the header lacks the name of column i.
    struct Resolved {
        char delimiter;
        bool found[2];
        std::size_t column[2];
        bool usable() const { return found[0] && found[1] && column[0] != column[1]; }
    };

    void resolveColumns(std::string_view header = {});
    bool tryResolved(const Resolved &resolved, std::string_view line, bool fallback);
    bool tryDelimiter(char delimiter, std::string_view line);
    bool converts(double x, double y);
    bool explainUnresolved();

    LayoutRequest request_;
    ConversionSettings settings_;
    Transformer transformer_;
    std::vector<char> delimiters_;  // tried in this order
    Layout layout_;
    std::vector<Resolved> resolved_;  // for each of delimiters_, once the header is known
    bool headerSeen_ = false;
    std::string error_;
    std::vector<Field> fields_;
};

}  // namespace tolvex::cli
