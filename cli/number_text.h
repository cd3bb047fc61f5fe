// SPDX-License-Identifier: MIT
// Numbers as text, exact and independent of the locale: std::from_chars and
// std::to_chars, with an optional decimal comma for German spreadsheet data.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvex::cli {

// Parses all of `text` as a decimal number ("3544876.512", "-7", "+1e3",
// "3.5e+06"; with `decimalComma` "3544876,512" instead).  Infinity, NaN,
// hexadecimal and thousands separators are refused.  Returns false and leaves `value`
// alone when the text is not such a number.
// Inline for the common form (below).
inline bool parseNumber(std::string_view text, bool decimalComma, double &value);

// The most bytes writeFixed() writes: any double in fixed notation with up
// to 17 decimals.
constexpr std::size_t maxFixedLength = 400;

// Writes `value` with exactly `decimals` digits (0 to 17) after the
// separator at `out`, which has room for maxFixedLength bytes (any of them
// may be overwritten), and returns the end; null when it cannot be written.
// Inline for the common case (below).
inline char *writeFixed(char *out, double value, int decimals, bool decimalComma);
// The same, appended.  False, with nothing appended, when it cannot be
// written.
bool appendFixed(std::string &out, double value, int decimals, bool decimalComma);

// What the inline functions above do themselves: the coordinates of nearly
// every file, read and written with no call.  Everything else goes to
// number_text.cpp.
namespace number_text_detail {

static_assert(std::endian::native == std::endian::little,
              "digits are read and written eight bytes to a word, the first byte lowest");

// Powers of ten that are exact doubles (up to 10^22).
inline constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Powers of ten as integers, up to 10^19.
inline constexpr uint64_t integerPowersOfTen[] = {1ull,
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
inline uint64_t nonDigits(uint64_t word) {
    const uint64_t values = word ^ 0x3030303030303030ull;
    return (values | ((values & 0x7F7F7F7F7F7F7F7Full) + 0x7676767676767676ull)) &
           0x8080808080808080ull;
}

// The value of the `count` (1 to 8) digits in the low bytes of `word`, the
// first digit lowest: moved to the top, then summed in lanes of two, four
// and eight digits, a multiply each.
inline uint64_t digitsValue(uint64_t word, int count) {
    word = (word & 0x0F0F0F0F0F0F0F0Full) << (8 * (8 - count));
    word = (word * 2561) >> 8;
    word = ((word & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
    return ((word & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
}

// The common coordinate: an optional minus, 1 to 8 whole digits, the
// separator and 1 to 8 decimals, 8 to 16 bytes after the sign and so at
// most 15 digits ("3544876,512", "32512345.1234"), read as two words: the
// whole digits from the first, the decimals from the last.  Digits and scale are exact
// doubles, so one division rounds correctly and gives the bits from_chars
// gives.  False leaves the text to the general reading.
inline bool parseCommonDecimal(const char *text, std::size_t length, char separator,
                               double &value) {
    const bool negative = length != 0 && *text == '-';
    text += negative;
    length -= negative;
    if (length - 8 > 8) return false;  // also below 8, wrapped round
    uint64_t first, last;
    std::memcpy(&first, text, 8);
    std::memcpy(&last, text + length - 8, 8);
#if defined(__SSE2__)
    // Both words in one register, a bit per byte that is no digit: those of
    // `first` low, those of `last` above them.
    const __m128i values = _mm_sub_epi8(
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(text)),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i *>(text + length - 8))),
        _mm_set1_epi8('0'));
    const auto others = static_cast<uint32_t>(
        ~_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values)) &
        0xFFFF);
    // The separator ends the whole digits; after eight it is the ninth byte.
    const auto wholeDigits = static_cast<std::size_t>(std::countr_zero(others | 0x100u));
    const std::size_t decimals = length - wholeDigits - 1;
    if (wholeDigits == 0 || decimals - 1 > 7) return false;
    // The decimals are the top bytes of `last`: no flag may lie among them.
    if (others >> (16 - decimals) != 0 || text[wholeDigits] != separator) return false;
#else
    const uint64_t firstOthers = nonDigits(first);
    const std::size_t wholeDigits =
        firstOthers == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(firstOthers) >> 3);
    const std::size_t decimals = length - wholeDigits - 1;
    if (wholeDigits == 0 || decimals - 1 > 7) return false;
    if (nonDigits(last) >> (64 - 8 * decimals) != 0 || text[wholeDigits] != separator)
        return false;
#endif
    const int fractionShift = 8 * (8 - static_cast<int>(decimals));
    // The decimals as the last of eight digits, the bytes before them zeros.
    const auto digits = static_cast<int64_t>(
        digitsValue(first, static_cast<int>(wholeDigits)) * integerPowersOfTen[decimals] +
        digitsValue((last >> fractionShift) << fractionShift, 8));
    const double magnitude = static_cast<double>(digits) / exactPowersOfTen[decimals];
    value = negative ? -magnitude : magnitude;
    return true;
}

// The eight decimal digits of `value` (below 10^8, leading zeros
// included) as text in one word, the first digit in its lowest byte: the
// word written to memory on a little-endian machine reads as the digits.
// Splits in lanes: two of four digits, four of two, eight of one, each by a
// multiply and a shift.
inline uint64_t eightDigitsText(uint32_t value) {
    const uint32_t high = value / 10000;
    uint64_t lanes = high | (static_cast<uint64_t>(value - high * 10000) << 32);
    const uint64_t hundreds = ((lanes * 10486) >> 20) & 0x0000007F0000007Full;
    lanes = hundreds | ((lanes - 100 * hundreds) << 16);
    const uint64_t tens = ((lanes * 103) >> 10) & 0x000F000F000F000Full;
    lanes = tens | ((lanes - 10 * tens) << 8);
    return lanes + 0x3030303030303030ull;
}

// The same for four digits (below 10^4), in the low four bytes.
inline uint32_t fourDigitsText(uint32_t value) {
    const uint32_t hundreds = (value * 5243) >> 19;
    uint32_t lanes = hundreds | ((value - 100 * hundreds) << 16);
    const uint32_t tens = ((lanes * 103) >> 10) & 0x000F000Fu;
    lanes = tens | ((lanes - 10 * tens) << 8);
    return lanes + 0x30303030u;
}

// Writes `value` (below 10^8) without leading zeros at `out` and returns
// the end; may write up to 8 bytes.  The leading zeros are the low bytes
// that are '0', counted from the word.
inline char *writeWholeDigits(char *out, uint32_t value) {
    const uint64_t text = eightDigitsText(value);
    const uint64_t digitValues = text ^ 0x3030303030303030ull;
    const int zeros = digitValues == 0 ? 7 : std::min(7, std::countr_zero(digitValues) >> 3);
    const uint64_t shifted = text >> (8 * zeros);
    std::memcpy(out, &shifted, 8);
    return out + (8 - zeros);
}

// Writes the last `count` (1 to 8) digits of `value` (below 10^count) at
// `out` and returns their end; may write up to 8 bytes.
inline char *writeLastDigits(char *out, uint32_t value, int count) {
    if (count <= 4) {
        const uint32_t text = fourDigitsText(value) >> (8 * (4 - count));
        std::memcpy(out, &text, 4);
        return out + count;
    }
    const uint64_t text = eightDigitsText(value) >> (8 * (8 - count));
    std::memcpy(out, &text, 8);
    return out + count;
}

// The value `scaled` (|value|·10^decimals, below 4e15) rounded to a whole
// number of units, read off the double: the integer nearest to the exact
// product unless the computed product lies within its own rounding error of
// a half.  False when that is so.
inline bool roundedUnits(double scaled, uint64_t &units) {
    // Truncation is the floor of a value that is not negative, without a
    // call to floor(); below 4e15 a signed conversion takes one instruction.
    const auto truncated = static_cast<int64_t>(scaled);
    const double fraction = scaled - static_cast<double>(truncated);  // exact below 2^52
    const double error = scaled * 0x1p-51 + 0x1p-60;
    if (std::fabs(fraction - 0.5) <= error) return false;
    units = static_cast<uint64_t>(truncated) + (fraction > 0.5 ? 1 : 0);
    return true;
}

// Writes `value` with 1 to 8 decimals when its whole part has at most eight
// digits (every coordinate in metres or degrees), each run of digits from
// one word.  Returns the end, or null to leave the value to the general
// writing.
inline char *writeCommonFixed(char *out, double value, int decimals, char separator) {
    if (decimals < 1 || decimals > 8) return nullptr;
    const double scaled = std::fabs(value) * exactPowersOfTen[decimals];
    uint64_t units = 0;
    if (!(scaled < 4e15) || !roundedUnits(scaled, units)) return nullptr;  // also NaN
    const uint64_t scale = integerPowersOfTen[decimals];
    const uint64_t wholeUnits = units / scale;
    if (wholeUnits >= 100000000u) return nullptr;
    if (std::signbit(value)) *out++ = '-';
    out = writeWholeDigits(out, static_cast<uint32_t>(wholeUnits));
    *out++ = separator;
    return writeLastDigits(out, static_cast<uint32_t>(units - wholeUnits * scale), decimals);
}

// The general forms, in number_text.cpp.
bool parseOtherNumber(std::string_view text, bool decimalComma, double &value);
char *writeOtherFixed(char *out, double value, int decimals, bool decimalComma);

}  // namespace number_text_detail

inline bool parseNumber(std::string_view text, bool decimalComma, double &value) {
    return number_text_detail::parseCommonDecimal(text.data(), text.size(),
                                                  decimalComma ? ',' : '.', value) ||
           number_text_detail::parseOtherNumber(text, decimalComma, value);
}

inline char *writeFixed(char *out, double value, int decimals, bool decimalComma) {
    if (char *end = number_text_detail::writeCommonFixed(out, value, decimals,
                                                         decimalComma ? ',' : '.'))
        return end;
    return number_text_detail::writeOtherFixed(out, value, decimals, decimalComma);
}

}  // namespace tolvex::cli
