// SPDX-License-Identifier: MIT
#include "number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tolvex::cli {

namespace {

// Powers of ten that are exact doubles (up to 10^22).
constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Plain decimals of up to 15 significant digits ("3544876.512"): digits and
// scale are exact doubles, so one division rounds correctly and gives the
// bits from_chars gives.  False leaves the text to from_chars.
bool parseShortDecimal(const char *text, std::size_t length, char separator, double &value) {
    const char *at = text;
    const char *const end = text + length;
    const bool negative = at != end && *at == '-';
    if (negative) ++at;
    const char *const start = at;
    // At most 19 digits cannot overflow; the value then tells how many of
    // them are significant.
    uint64_t digits = 0;
    auto readDigits = [&] {
        for (; at != end && static_cast<unsigned char>(*at - '0') < 10; ++at)
            digits = digits * 10 + static_cast<uint64_t>(*at - '0');
    };
    readDigits();
    const std::size_t wholeDigits = static_cast<std::size_t>(at - start);
    std::size_t decimals = 0;
    if (at != end && *at == separator) {
        const char *const fractionStart = ++at;
        readDigits();
        decimals = static_cast<std::size_t>(at - fractionStart);
    }
    if (at != end || wholeDigits + decimals == 0 || wholeDigits + decimals > 19 ||
        decimals > 22 || digits >= 1000000000000000ull)
        return false;
    const double magnitude = static_cast<double>(digits) / exactPowersOfTen[decimals];
    value = negative ? -magnitude : magnitude;
    return true;
}

// "00" to "99", for writing two digits per division.
struct DigitPairs {
    char text[200];
    constexpr DigitPairs() : text() {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = static_cast<char>('0' + i / 10);
            text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr DigitPairs digitPairs;

// Writes the last `count` digits of `value`, leading zeros included, so
// that they end before `end`; returns where they start.
char *writeDigits(char *end, uint64_t value, int count) {
    for (; count >= 2; count -= 2) {
        end -= 2;
        std::memcpy(end, digitPairs.text + 2 * (value % 100), 2);
        value /= 100;
    }
    if (count != 0) *--end = static_cast<char>('0' + value % 10);
    return end;
}

// Writes all digits of `value`, at least one, so that they end before `end`.
char *writeWhole(char *end, uint64_t value) {
    for (; value >= 100; value /= 100) {
        end -= 2;
        std::memcpy(end, digitPairs.text + 2 * (value % 100), 2);
    }
    return writeDigits(end, value, value >= 10 ? 2 : 1);
}

// Whether a fixed rendering of `value` with `decimals` digits can be read
// off `value`·10^decimals: it is the integer nearest to the exact product
// unless the computed product lies within its own rounding error of a half.
// False leaves the value to to_chars.
bool appendShortFixed(std::string &out, double value, int decimals, char separator) {
    if (decimals > 15 || !std::isfinite(value)) return false;
    const double scaled = std::fabs(value) * exactPowersOfTen[decimals];
    if (!(scaled < 4e15)) return false;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;  // exact below 2^52
    const double error = scaled * 0x1p-51 + 0x1p-60;
    if (std::fabs(fraction - 0.5) <= error) return false;
    const uint64_t units = static_cast<uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
    // Written backwards from the end of the buffer: decimals, separator,
    // whole digits, sign.  The two digit runs do not depend on each other,
    // so the processor works on both at once.
    const auto scale = static_cast<uint64_t>(exactPowersOfTen[decimals]);  // exact up to 10^15
    char buffer[40];
    char *first = buffer + sizeof buffer;
    if (decimals != 0) {
        first = writeDigits(first, units % scale, decimals);
        *--first = separator;
    }
    first = writeWhole(first, units / scale);
    if (std::signbit(value)) *--first = '-';
    out.append(first, buffer + sizeof buffer);
    return true;
}

}  // namespace

bool parseNumber(std::string_view text, bool decimalComma, double &value) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return false;
    }
    if (text.empty() || text.size() > 400) return false;
    if (parseShortDecimal(text.data(), text.size(), decimalComma ? ',' : '.', value)) return true;
    // from_chars accepts "inf", "nan" and friends; a coordinate never is one.
    // An exponent may carry its own sign, as printf's %e writes it (3.5e+06).
    char copy[400];
    std::size_t length = 0;
    char previous = 0;
    for (const char c : text) {
        const bool digit = c >= '0' && c <= '9';
        if (decimalComma ? c == '.' : c == ',') return false;
        const bool afterExponent = previous == 'e' || previous == 'E';
        previous = c;
        if (c == '+') {
            if (!afterExponent) return false;
            continue;
        }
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

bool appendFixed(std::string &out, double value, int decimals, bool decimalComma) {
    if (appendShortFixed(out, value, decimals, decimalComma ? ',' : '.')) return true;
    // Enough for any double in fixed notation with up to 17 decimals.
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc{}) return false;
    const std::size_t start = out.size();
    out.append(buffer, end);
    if (decimalComma) {
        for (std::size_t i = start; i < out.size(); ++i)
            if (out[i] == '.') out[i] = ',';
    }
    return true;
}

}  // namespace tolvex::cli
