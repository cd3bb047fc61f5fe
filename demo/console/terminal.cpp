// SPDX-License-Identifier: MIT
#include "console/terminal.h"

#include <charconv>
#include <string>
#include <system_error>

namespace tolvex::demo {

namespace {

constexpr int displayedDecimals = 4;

// std::to_chars never consults the locale: the decimal separator stays "."
// even where the regional settings use a comma.
void appendNumber(std::string &line, double value) {
    char digits[400];
    const auto [end, error] =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed,
                      displayedDecimals);
    if (error == std::errc()) line.append(digits, end);
}

}  // namespace

void Terminal::PrintLine(std::initializer_list<PrintValue> values) {
    std::string line;
    bool first = true;
    for (const PrintValue &value : values) {
        if (!first) line += ' ';
        first = false;
        if (const auto *text = std::get_if<std::string_view>(&value)) {
            line += *text;
        } else {
            appendNumber(line, std::get<double>(value));
        }
    }
    writeLine(line);
}

}  // namespace tolvex::demo
