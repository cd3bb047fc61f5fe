// SPDX-License-Identifier: MIT
// Numbers as text, exact and independent of the locale: std::from_chars and
// std::to_chars, with an optional decimal comma for German spreadsheet data.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvex::cli {

// Parses all of `text` as a decimal number ("3544876.512", "-7", "+1e3",
// "3.5e+06"; with `decimalComma` "3544876,512" instead).  Infinity, NaN,
// hexadecimal and thousands separators are refused.  Returns false and leaves `value`
// alone when the text is not such a number.
bool parseNumber(std::string_view text, bool decimalComma, double &value);

// The most bytes writeFixed() writes: any double in fixed notation with up
// to 17 decimals.
constexpr std::size_t maxFixedLength = 400;

// Writes `value` with exactly `decimals` digits (0 to 17) after the
// separator at `out`, which has room for maxFixedLength bytes (any of them
// may be overwritten), and returns the end; null when it cannot be written.
char *writeFixed(char *out, double value, int decimals, bool decimalComma);
// The same, appended.  False, with nothing appended, when it cannot be
// written.
bool appendFixed(std::string &out, double value, int decimals, bool decimalComma);

}  // namespace tolvex::cli
