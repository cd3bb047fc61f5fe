// SPDX-License-Identifier: MIT
#include "number_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tolvex::cli {

using namespace number_text_detail;

namespace {

// Plain decimals of up to 15 significant digits in any other layout
// ("7", "0.5", "1234567890.12345"): digits and scale are exact doubles, so
// one division rounds correctly and gives the bits from_chars gives.  False
// leaves the text to from_chars.
bool parseShortDecimal(const char *text, std::size_t length, char separator, double &value) {
    if (parseCommonDecimal(text, length, separator, value)) return true;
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
    // The whole digits eight bytes at a time where the text has them.
    if (end - at >= 8) {
        uint64_t word;
        std::memcpy(&word, at, 8);
        const uint64_t others = nonDigits(word);
        const int count = others == 0 ? 8 : std::countr_zero(others) >> 3;
        if (count != 0) {
            digits = digitsValue(word, count);
            at += count;
        }
    }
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
// that they end before `end`; returns where they start.  Below 2^32 the
// divisions by 100 are 32-bit, a multiply and a shift each; a larger value
// gives its last eight digits at a time.
char *writeDigits(char *end, uint64_t value, int count) {
    while (value > UINT32_MAX || count > 10) {
        const int part = std::min(count, 8);
        end = writeDigits(end, value % 100000000u, part);
        value /= 100000000u;
        count -= part;
    }
    auto small = static_cast<uint32_t>(value);
    for (; count >= 2; count -= 2) {
        const uint32_t rest = small / 100;
        end -= 2;
        std::memcpy(end, digitPairs.text + 2 * (small - rest * 100), 2);
        small = rest;
    }
    if (count != 0) *--end = static_cast<char>('0' + small % 10);
    return end;
}

// The number of decimal digits of `value`, at least one: from its bit
// length (1233/4096 is just above log10(2)), corrected by one comparison.
int digitCount(uint64_t value) {
    const int bits = 64 - std::countl_zero(value | 1);
    const int guess = (bits * 1233) >> 12;
    return guess + (value >= integerPowersOfTen[guess] || value == 0 ? 1 : 0);
}

// Writes `value`·10^-decimals rounded to `decimals` digits at `out` when
// that can be read off `value`·10^decimals: it is the integer nearest to
// the exact product unless the computed product lies within its own
// rounding error of a half.  Returns the end, or null to leave the value to
// to_chars.
char *writeShortFixed(char *out, double value, int decimals, char separator) {
    if (decimals > 15) return nullptr;
    const double scaled = std::fabs(value) * exactPowersOfTen[decimals];
    uint64_t units = 0;
    if (!(scaled < 4e15) || !roundedUnits(scaled, units)) return nullptr;  // also NaN
    const uint64_t scale = integerPowersOfTen[decimals];
    const uint64_t wholeUnits = units / scale;
    if (std::signbit(value)) *out++ = '-';
    if (wholeUnits < 100000000u && decimals == 0)
        return writeWholeDigits(out, static_cast<uint32_t>(wholeUnits));
    // Written backwards from the end, which the lengths give: decimals,
    // separator, whole digits.
    char *const end = out + digitCount(wholeUnits) + (decimals != 0 ? decimals + 1 : 0);
    char *first = end;
    if (decimals != 0) {
        first = writeDigits(first, units - wholeUnits * scale, decimals);
        *--first = separator;
    }
    writeDigits(first, wholeUnits, digitCount(wholeUnits));
    return end;
}

// Every number that is not a short plain decimal: through from_chars,
// which accepts "inf", "nan" and friends, none of which a coordinate is.
// An exponent may carry its own sign, as printf's %e writes it (3.5e+06).
bool parseWithFromChars(std::string_view text, bool decimalComma, double &value) {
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

char *writeWithToChars(char *out, double value, int decimals, bool decimalComma) {
    const auto [end, error] =
        std::to_chars(out, out + maxFixedLength, value, std::chars_format::fixed, decimals);
    if (error != std::errc{}) return nullptr;
    if (decimalComma) {
        for (char *at = out; at != end; ++at)
            if (*at == '.') *at = ',';
    }
    return end;
}

}  // namespace

bool number_text_detail::parseOtherNumber(std::string_view text, bool decimalComma,
                                          double &value) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return false;
    }
    if (text.empty() || text.size() > 400) return false;
    if (parseShortDecimal(text.data(), text.size(), decimalComma ? ',' : '.', value)) return true;
    return parseWithFromChars(text, decimalComma, value);
}

char *number_text_detail::writeOtherFixed(char *out, double value, int decimals,
                                          bool decimalComma) {
    if (char *end = writeShortFixed(out, value, decimals, decimalComma ? ',' : '.')) return end;
    return writeWithToChars(out, value, decimals, decimalComma);
}

bool appendFixed(std::string &out, double value, int decimals, bool decimalComma) {
    char buffer[maxFixedLength];
    const char *end = writeFixed(buffer, value, decimals, decimalComma);
    if (end == nullptr) return false;
    out.append(buffer, static_cast<std::size_t>(end - buffer));
    return true;
}

}  // namespace tolvex::cli
