// SPDX-License-Identifier: MIT
#include "console/windows1252.h"

#include <cstdint>

namespace tolvex::demo {

namespace {

// Bytes 0x80 to 0x9F are where Windows-1252 departs from Latin-1; every
// other byte is its own code point.
constexpr char32_t windows1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// Covers values up to 0xFFFF in one to three bytes, enough for every byte value and table entry
// passed in below. The euro sign 0x20AC takes the last branch: 0x20AC >> 12 is 2, giving E2, and
// the two lower groups of six bits give 82 and AC.
void appendUtf8(std::string &out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

}  // namespace

std::string utf8FromWindows1252(std::string_view text) {
    std::string out;
    // Two bytes per character are enough for umlauts; many three-byte characters just make the
    // string grow.
    out.reserve(text.size() * 2);
    for (const char c : text) {
        // char may be signed: without the cast, 0x80 would compare as negative and miss the table.
        const auto byte = static_cast<std::uint8_t>(c);
        const char32_t codePoint =
            (byte >= 0x80 && byte < 0xA0) ? windows1252High[byte - 0x80] : byte;
        appendUtf8(out, codePoint);
    }
    return out;
}

}  // namespace tolvex::demo
