// SPDX-License-Identifier: MIT
#include "number_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tolvex::cli {

// Digits and separators are read and written eight bytes to a word, the
// first byte lowest.
static_assert(std::endian::native == std::endian::little);

namespace {

// Powers of ten that are exact doubles (up to 10^22).
constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Powers of ten as integers, for counting digits.
constexpr uint64_t integerPowersOfTen[] = {1ull,
                                           10ull,
                                           100ull,
                                           1000ull,
                                           10000ull,
                                           100000ull,
                                           1000000ull,
                                           10000000ull,
                                           100000000ull,
                                           1000000000ull,
                                           10000000000ull,
                                           100000000000ull,
                                           1000000000000ull,
                                           10000000000000ull,
                                           100000000000000ull,
                                           1000000000000000ull,
                                           10000000000000000ull,
                                           100000000000000000ull,
                                           1000000000000000000ull,
                                           10000000000000000000ull};

// The top bit of each byte of `word` that is no digit, exact for every
// byte: after the exclusive-or a digit is a byte below 10, and adding 0x76
// to its low seven bits (at most 0xF5, so nothing carries into the next
// byte) sets the top bit of any byte of 10 or more.
uint64_t nonDigits(uint64_t word) {
    const uint64_t values = word ^ 0x3030303030303030ull;
    return (values | ((values & 0x7F7F7F7F7F7F7F7Full) + 0x7676767676767676ull)) &
           0x8080808080808080ull;
}

// The value of the `count` (1 to 8) digits in the low bytes of `word`, the
// first digit lowest: moved to the top, then summed in lanes of two, four
// and eight digits, a multiply each.
uint64_t digitsValue(uint64_t word, int count) {
    word = (word & 0x0F0F0F0F0F0F0F0Full) << (8 * (8 - count));
    word = (word * 2561) >> 8;
    word = ((word & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
    return ((word & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
}

// The common coordinate, 8 to 16 bytes of whole digits (fewer than 8), a
// separator and decimal digits ("3544876,512"), read as two words: the
// whole digits from the first, the decimals from the last.  False leaves
// the text to the general reading.
bool parseTwoWordDecimal(const char *text, std::size_t length, char separator, uint64_t &digits,
                         std::size_t &decimals) {
    if (length < 8 || length > 16) return false;
    uint64_t first, last;
    std::memcpy(&first, text, 8);
    std::memcpy(&last, text + length - 8, 8);
    const uint64_t firstOthers = nonDigits(first);
    if (firstOthers == 0) return false;  // eight whole digits or more
    const auto wholeDigits = static_cast<std::size_t>(std::countr_zero(firstOthers) >> 3);
    if (wholeDigits == 0 || text[wholeDigits] != separator) return false;
    decimals = length - wholeDigits - 1;
    // The decimals are the last bytes of `last`: no flag may lie among them.
    const uint64_t lastOthers = nonDigits(last);
    const std::size_t trailingDigits =
        lastOthers == 0 ? 8 : static_cast<std::size_t>(std::countl_zero(lastOthers) >> 3);
    if (decimals == 0 || decimals > trailingDigits || wholeDigits + decimals > 15) return false;
    const int fractionBytes = static_cast<int>(decimals);
    digits = digitsValue(first, static_cast<int>(wholeDigits)) * integerPowersOfTen[decimals] +
             digitsValue(last >> (8 * (8 - fractionBytes)), fractionBytes);
    return true;
}

// Plain decimals of up to 15 significant digits ("3544876.512"): digits and
// scale are exact doubles, so one division rounds correctly and gives the
// bits from_chars gives.  False leaves the text to from_chars.
bool parseShortDecimal(const char *text, std::size_t length, char separator, double &value) {
    {
        const bool negative = length != 0 && *text == '-';
        uint64_t digits = 0;
        std::size_t decimals = 0;
        if (parseTwoWordDecimal(text + negative, length - negative, separator, digits, decimals)) {
            const double magnitude = static_cast<double>(digits) / exactPowersOfTen[decimals];
            value = negative ? -magnitude : magnitude;
            return true;
        }
    }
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

// The eight decimal digits of `value` (below 10^8, leading zeros
// included) as text in one word, the first digit in its lowest byte: the
// word written to memory on a little-endian machine reads as the digits.
// Splits in lanes: two of four digits, four of two, eight of one, each by a
// multiply and a shift.
uint64_t eightDigitsText(uint32_t value) {
    const uint32_t high = value / 10000;
    uint64_t lanes = high | (static_cast<uint64_t>(value - high * 10000) << 32);
    const uint64_t hundreds = ((lanes * 10486) >> 20) & 0x0000007F0000007Full;
    lanes = hundreds | ((lanes - 100 * hundreds) << 16);
    const uint64_t tens = ((lanes * 103) >> 10) & 0x000F000F000F000Full;
    lanes = tens | ((lanes - 10 * tens) << 8);
    return lanes + 0x3030303030303030ull;
}

// The same for four digits (below 10^4), in the low four bytes.
uint32_t fourDigitsText(uint32_t value) {
    const uint32_t hundreds = (value * 5243) >> 19;
    uint32_t lanes = hundreds | ((value - 100 * hundreds) << 16);
    const uint32_t tens = ((lanes * 103) >> 10) & 0x000F000Fu;
    lanes = tens | ((lanes - 10 * tens) << 8);
    return lanes + 0x30303030u;
}

// Writes `value` (below 10^8) without leading zeros at `out` and returns
// the end; may write up to 8 bytes.  The leading zeros are the low bytes
// that are '0', counted from the word.
char *writeWholeDigits(char *out, uint32_t value) {
    const uint64_t text = eightDigitsText(value);
    const uint64_t digitValues = text ^ 0x3030303030303030ull;
    const int zeros = digitValues == 0 ? 7 : std::min(7, std::countr_zero(digitValues) >> 3);
    const uint64_t shifted = text >> (8 * zeros);
    std::memcpy(out, &shifted, 8);
    return out + (8 - zeros);
}

// Writes the last `count` (1 to 8) digits of `value` (below 10^count) at
// `out` and returns their end; may write up to 8 bytes.
char *writeLastDigits(char *out, uint32_t value, int count) {
    if (count <= 4) {
        const uint32_t text = fourDigitsText(value) >> (8 * (4 - count));
        std::memcpy(out, &text, 4);
        return out + count;
    }
    const uint64_t text = eightDigitsText(value) >> (8 * (8 - count));
    std::memcpy(out, &text, 8);
    return out + count;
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
    if (!(scaled < 4e15)) return nullptr;  // also infinities and NaN
    // Truncation is the floor of a value that is not negative, without a
    // call to floor(); below 4e15 a signed conversion takes one instruction.
    const auto truncated = static_cast<int64_t>(scaled);
    const double fraction = scaled - static_cast<double>(truncated);  // exact below 2^52
    const double error = scaled * 0x1p-51 + 0x1p-60;
    if (std::fabs(fraction - 0.5) <= error) return nullptr;
    const auto units = static_cast<uint64_t>(truncated) + (fraction > 0.5 ? 1 : 0);
    const uint64_t scale = integerPowersOfTen[decimals];
    const uint64_t wholeUnits = units / scale;
    if (std::signbit(value)) *out++ = '-';
    // Eight digits or fewer on either side (every coordinate in metres or
    // degrees with up to eight decimals): each run in one word.
    if (wholeUnits < 100000000u && decimals <= 8) {
        out = writeWholeDigits(out, static_cast<uint32_t>(wholeUnits));
        if (decimals == 0) return out;
        *out++ = separator;
        return writeLastDigits(out, static_cast<uint32_t>(units - wholeUnits * scale), decimals);
    }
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

}  // namespace

namespace {

// Every number that is not a short plain decimal: through from_chars,
// which accepts "inf", "nan" and friends, none of which a coordinate is.
// An exponent may carry its own sign, as printf's %e writes it (3.5e+06).
// Kept apart from the short path, whose callers it would otherwise burden
// with its buffer.
[[gnu::noinline]] bool parseOtherNumber(std::string_view text, bool decimalComma, double &value) {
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

[[gnu::noinline]] char *writeOtherFixed(char *out, double value, int decimals,
                                        bool decimalComma) {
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

bool parseNumber(std::string_view text, bool decimalComma, double &value) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return false;
    }
    if (text.empty() || text.size() > 400) return false;
    if (parseShortDecimal(text.data(), text.size(), decimalComma ? ',' : '.', value)) return true;
    return parseOtherNumber(text, decimalComma, value);
}

char *writeFixed(char *out, double value, int decimals, bool decimalComma) {
    if (char *end = writeShortFixed(out, value, decimals, decimalComma ? ',' : '.')) return end;
    return writeOtherFixed(out, value, decimals, decimalComma);
}

bool appendFixed(std::string &out, double value, int decimals, bool decimalComma) {
    char buffer[maxFixedLength];
    const char *end = writeFixed(buffer, value, decimals, decimalComma);
    if (end == nullptr) return false;
    out.append(buffer, static_cast<std::size_t>(end - buffer));
    return true;
}

}  // namespace tolvex::cli
