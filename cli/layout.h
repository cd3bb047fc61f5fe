// SPDX-License-Identifier: MIT
// Finding where the coordinates stand in a file: the separator, the decimal
// separator, the header and the two columns, from the first lines of the
// file.  What the options give is taken as given; the rest is found.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion.h"
#include "texts.h"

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
    // Heights are converted (both systems have height parts that differ):
    // each point's height stands in `heightColumn` (--columns X,Y,H), or
    // else in the field after the later coordinate.
    bool heights = false;
    std::optional<ColumnName> heightColumn;
};

// Reads the first lines of one file, one at a time, until the layout is
// known.  The layout then holds for the whole file.  Columns are looked for
// among the first `detectionFields` fields of a line only, so that a line
// of millions of fields costs no more than a short one.
//
// The first data line decides: under the first separator (';', tab, ',',
// blanks) and decimal separator (a point, then a comma unless the
// separator is one) under which two neighbouring numbers are a point of
// the source system; else two that are a point with their columns swapped
// (the first line's message then names --columns for it); else the first
// two numbers, so that the lines say why they fail.  Without --header, the
// first line that is neither blank nor a comment is the header when its
// fields are names (none a number) and the next such line is the first
// data line, ending within the file's first `detectionWindow` bytes: the
// caller holds back the first line while waiting() says so.  Without
// --columns, header names (header_names.h) choose the columns when the
// data line holds numbers there.
class LayoutDetector {
public:
    static constexpr std::size_t detectionFields = 100;
    static constexpr uint64_t detectionWindow = 1u << 20;

    LayoutDetector(const LayoutRequest &request, const ConversionSettings &settings,
                   std::shared_ptr<const GridChain> grids);

    // Starts over for the next file.
    void reset();

    // Looks at line `lineNumber` (without its line end), which ends `endOffset`
    // bytes into the file.  Returns false when the layout can never be found
    // (a column name that the header lacks, or both coordinates named in
    // one column); error() then says why.
    bool feed(std::string_view line, uint64_t lineNumber, uint64_t endOffset);

    // Whether the first line is still waiting for the next to tell whether
    // it is a header: until then no line fed may be converted.
    bool waiting() const { return waiting_; }
    // The first line's chunk ends, or the input, while it waits: it is no
    // header.
    void stopWaiting();

    bool done() const { return layout_.known; }
    const Layout &layout() const { return layout_; }
    const std::string &error() const { return error_; }

    // Whether the layout holds something that no option gave and that is
    // more than a separator and two columns found among numbers: a decimal
    // comma, a header, columns chosen by header names or by hemisphere
    // letters.  The run then says how it read the file.
    bool foundMore() const;
    // How the file is read, once the layout is known (texts.h).
    std::string readingText(MessageLanguage language) const;

private:
    // The requested columns under one separator, from 0; found[i] false
    // when the header lacks the name of column i.
    struct Resolved {
        char delimiter;
        bool found[2];
        std::size_t column[2];
        bool usable() const { return found[0] && found[1] && column[0] != column[1]; }
    };
    // One way of reading a line's numbers.
    struct Reading {
        char delimiter;
        bool decimalComma;
    };
    // A field that holds a coordinate under a reading.
    struct Number {
        std::size_t column;
        double value;
        char letter;  // its hemisphere letter, or 0
        bool comma;   // written with a comma
        bool fraction;  // written with decimals (after a point or a comma)
    };

    void resolveColumns(std::string_view header = {});
    bool tryResolved(const Resolved &resolved, std::string_view line, bool fallback);
    bool tryColumns(std::string_view line, bool fallback);
    bool tryNumbers(std::string_view line);
    void readNumbers(std::string_view line, const Reading &reading);
    bool looksLikeHeader(std::string_view line);
    void chooseByNames(std::string_view line);
    bool converts(double x, double y);
    // Whether `x`, an easting of a source whose eastings carry their strip
    // or zone number, carries none.
    bool lacksStripNumber(double x) const;
    bool explainUnresolved();
    // The height's column once the layout is known; false when the header
    // lacks the name asked for.
    bool placeHeight();
    const ConversionSettings &settingsFor(bool decimalComma) const {
        return decimalComma ? commaSettings_ : pointSettings_;
    }

    LayoutRequest request_;
    ConversionSettings pointSettings_, commaSettings_;
    // A fit's columns are those of its identical points, in their order:
    // found among numbers, never by the header's easting and northing.
    std::shared_ptr<const fitting::FittedTransformation> fit_;
    bool commaGiven_, geographicSource_;
    Transformer transformer_;
    std::vector<char> delimiters_;  // tried in this order
    std::vector<Reading> readings_;  // tried in this order
    Layout layout_;
    std::vector<Resolved> resolved_;  // for each of delimiters_, once the header is known
    bool headerSeen_ = false, contentSeen_ = false, waiting_ = false;
    std::string header_;     // the header line, for its names
    std::string candidate_;  // the first line, while waiting
    uint64_t candidateLine_ = 0;
    // What was found beyond the options, for foundMore().
    bool headerFound_ = false, pairConverts_ = false, namesMoved_ = false;
    ColumnsChosenBy chosenBy_ = ColumnsChosenBy::numbers;
    std::string error_;
    std::vector<Field> fields_;
    std::vector<Number> numbers_;
};

}  // namespace tolvex::cli
