#include "number_text.h"

#include <charconv>

namespace tolvex::cli {

bool parseNumber(std::string_view text, bool decimalComma, double &value) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return false;
    }
    if (text.empty() || text.size() > 400) return false;
    // from_chars accepts "inf", "nan" and friends; a coordinate never is one.
    char copy[400];
    std::size_t length = 0;
    for (const char c : text) {
        const bool digit = c >= '0' && c <= '9';
        if (decimalComma ? c == '.' : c == ',') return false;
        if (!digit && c != '-' && c != '.' && c != ',' && c != 'e' && c != 'E') return false;
        copy[length++] = c == ',' ? '.' : c;
    }
    double parsed = 0.0;
    const auto [end, error] =
        std::from_chars(copy, copy + length, parsed, std::chars_format::general);
    if (error != std::errc{} || end != copy + length) return false;
    value = parsed;
    return true;
}

void appendFixed(std::string &out, double value, int decimals, bool decimalComma) {
    // Enough for any double in fixed notation with up to 17 decimals.
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc{}) {
        out += '*';
        return;
    }
    const std::size_t start = out.size();
    out.append(buffer, end);
    if (decimalComma) {
        for (std::size_t i = start; i < out.size(); ++i)
            if (out[i] == '.') out[i] = ',';
    }
}

}  // namespace tolvex::cli
