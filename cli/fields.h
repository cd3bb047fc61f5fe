// SPDX-License-Identifier: MIT
// Splitting one line into fields without copying: each field is a byte
// range of the line, trimmed of blanks and of one pair of double quotes, so
// that replacing it keeps every other byte as it was.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace tolvex::cli {

// The separator of a file: ';', ',' or '\t' (one character per field
// boundary, empty fields possible), or ' ' for runs of blanks and tabs.
constexpr char blankRuns = ' ';

struct Field {
    std::size_t begin, end;  // content bytes [begin, end) of the line
    // A field of `line` itself lies inside it: no bounds to check.
    std::string_view text(std::string_view line) const { return {line.data() + begin, end - begin}; }
};

// `line` without its line end.  A separator inside double quotes belongs to
// the field.  Stops after `maxFields` fields: the columns after the
// coordinates are only copied.
void splitFields(std::string_view line, char delimiter, std::vector<Field> &fields,
                 std::size_t maxFields = static_cast<std::size_t>(-1));

// Fields `a` and `b` (from 0) of `line`, as splitFields() gives them,
// without making the list: returns how many fields the line has, counted up
// to the larger of the two; the fields are set only when they exist.
// `readableAfter` bytes after the line belong to the caller's buffer and may
// be read, never used: where there are 16 or more the line is looked at in
// whole blocks to its end.
std::size_t findTwoFields(std::string_view line, std::size_t readableAfter, char delimiter,
                          std::size_t a, std::size_t b, Field &fieldA, Field &fieldB);
inline std::size_t findTwoFields(std::string_view line, char delimiter, std::size_t a, std::size_t b,
                                 Field &fieldA, Field &fieldB) {
    return findTwoFields(line, 0, delimiter, a, b, fieldA, fieldB);
}

// A line that holds nothing to convert: only blanks, or a comment (# first).
bool isBlankOrComment(std::string_view line);

// The length of a UTF-8 byte order mark at the start of `line` (spreadsheet
// exports write one before the first line), else 0.
std::size_t byteOrderMarkLength(std::string_view line);

// The line without its '\n' and '\r' ends.
std::string_view withoutLineEnd(std::string_view line);

}  // namespace tolvex::cli
