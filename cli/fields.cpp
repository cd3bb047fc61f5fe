// SPDX-License-Identifier: MIT
#include "fields.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvex::cli {

// Where a line's bytes are read as a word, its first byte is the lowest.
static_assert(std::endian::native == std::endian::little);

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

Field trimmed(std::string_view line, std::size_t begin, std::size_t end) {
    while (begin < end && isBlank(line[begin])) ++begin;
    while (end > begin && isBlank(line[end - 1])) --end;
    if (end - begin >= 2 && line[begin] == '"' && line[end - 1] == '"') {
        ++begin;
        --end;
    }
    return {begin, end};
}

// The end of the field that starts at `i`: a field whose first byte (after
// blanks) is a double quote runs to its closing quote, as in CSV, so that a
// separator inside it belongs to it; any other quote is an ordinary byte
// (9°18'55.44" is one field).
std::size_t fieldEnd(std::string_view line, std::size_t i, char delimiter) {
    const std::size_t size = line.size();
    while (i < size && isBlank(line[i]) && delimiter != '\t') ++i;
    if (i < size && line[i] == '"') {
        for (++i; i < size; ++i) {
            if (line[i] != '"') continue;
            if (i + 1 < size && line[i + 1] == '"') ++i;
            else break;
        }
    }
    if (delimiter == blankRuns) {
        while (i < size && !isBlank(line[i])) ++i;
        return i;
    }
    const void *found = i < size ? std::memchr(line.data() + i, delimiter, size - i) : nullptr;
    return found ? static_cast<std::size_t>(static_cast<const char *>(found) - line.data()) : size;
}

}  // namespace

void splitFields(std::string_view line, char delimiter, std::vector<Field> &fields,
                 std::size_t maxFields) {
    fields.clear();
    const std::size_t size = line.size();
    std::size_t i = 0;
    if (delimiter == blankRuns) {
        while (fields.size() < maxFields) {
            while (i < size && isBlank(line[i])) ++i;
            if (i == size) return;
            const std::size_t end = fieldEnd(line, i, delimiter);
            fields.push_back(trimmed(line, i, end));
            i = end;
        }
        return;
    }
    while (fields.size() < maxFields) {
        const std::size_t end = fieldEnd(line, i, delimiter);
        fields.push_back(trimmed(line, i, end));
        if (end == size) return;
        i = end + 1;
    }
}

namespace {

std::size_t findTwoFieldsCarefully(std::string_view line, char delimiter, std::size_t a,
                                   std::size_t b, Field &fieldA, Field &fieldB) {
    const std::size_t last = std::max(a, b);
    const std::size_t size = line.size();
    std::size_t i = 0;
    for (std::size_t field = 0;; ++field) {
        if (delimiter == blankRuns) {
            while (i < size && isBlank(line[i])) ++i;
            if (i == size) return field;
        }
        const std::size_t end = fieldEnd(line, i, delimiter);
        if (field == a) fieldA = trimmed(line, i, end);
        if (field == b) fieldB = trimmed(line, i, end);
        if (field == last) return field + 1;
        if (delimiter != blankRuns) {
            if (end == size) return field + 1;
            i = end + 1;
        } else {
            i = end;
        }
    }
}

// Where the bytes of a line are looked at many at a time: the separators
// in one mask, and in another the bytes below '#' (blanks, tabs, double
// quotes and control bytes), which may make a field more than what its
// separators bound.  One bit per byte in SSE2 registers, the top bit of
// each byte in a word elsewhere (the browser's build too).
#if defined(__SSE2__)
struct ByteMarks {
    static constexpr std::size_t bytes = 16;
    static constexpr int bitsPerByte = 1;
    __m128i pattern;
    explicit ByteMarks(char delimiter) : pattern(_mm_set1_epi8(delimiter)) {}
    void mark(const char *text, uint64_t &stops, uint64_t &unusual) const {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text));
        stops = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, pattern)));
        // Below '#': nothing left once '"' is taken off without wrapping.
        const __m128i belowHash = _mm_cmpeq_epi8(_mm_subs_epu8(block, _mm_set1_epi8('"')),
                                                 _mm_setzero_si128());
        unusual = static_cast<uint32_t>(_mm_movemask_epi8(belowHash)) & ~stops;
    }
};
#else
// The top bit of each byte of `word` that equals the byte repeated in
// `pattern`, exact for every byte (no borrow runs from one byte into the
// next, unlike the shorter test that is exact for the lowest only).
uint64_t equalBytes(uint64_t word, uint64_t pattern) {
    const uint64_t values = word ^ pattern;
    return ~(((values & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | values) &
           0x8080808080808080ull;
}

// The top bit of each byte below '#': blanks, tabs, double quotes (and
// control bytes), the bytes that may make a field more than what its
// separators bound.  Exact: a byte's low seven bits plus 0x5D stay below
// 0x100, and reach 0x80 from '#' on.
uint64_t bytesBelowHash(uint64_t word) {
    return ~(((word & 0x7F7F7F7F7F7F7F7Full) + 0x5D5D5D5D5D5D5D5Dull) | word) &
           0x8080808080808080ull;
}

struct ByteMarks {
    static constexpr std::size_t bytes = 8;
    static constexpr int bitsPerByte = 8;
    uint64_t pattern;
    explicit ByteMarks(char delimiter)
        : pattern(0x0101010101010101ull * static_cast<unsigned char>(delimiter)) {}
    void mark(const char *text, uint64_t &stops, uint64_t &unusual) const {
        uint64_t word;
        std::memcpy(&word, text, 8);
        stops = equalBytes(word, pattern);
        unusual = bytesBelowHash(word) & ~stops;
    }
};
#endif

}  // namespace

// A line with no blank, tab or double quote before the end of the last
// field wanted (nearly all) is what its separators bound: they are found
// a block of bytes at a time, and each one closes a field, as does the end
// of the line.  Any other line takes the careful way from its start.
std::size_t findTwoFields(std::string_view line, std::size_t readableAfter, char delimiter,
                          std::size_t a, std::size_t b, Field &fieldA, Field &fieldB) {
    if (delimiter == blankRuns) return findTwoFieldsCarefully(line, delimiter, a, b, fieldA, fieldB);
    const std::size_t last = std::max(a, b);
    const ByteMarks marks(delimiter);
    constexpr std::size_t blockBytes = ByteMarks::bytes;
    constexpr int shift = std::countr_zero(static_cast<unsigned>(ByteMarks::bitsPerByte));
    const char *const text = line.data();
    const std::size_t size = line.size();
    const std::size_t readable = size + readableAfter;
    std::size_t field = 0, start = 0, at = 0;
    Field foundA{0, 0}, foundB{0, 0};
    for (; at < size && readable - at >= blockBytes; at += blockBytes) {
        uint64_t stops, unusual;
        marks.mark(text + at, stops, unusual);
        // Where the line ends in this block, its end is a stop too, and the
        // last one looked at: what lies beyond it is never taken in.
        if (size - at < blockBytes) stops |= uint64_t{1} << ((size - at) << shift);
        for (; stops != 0; stops &= stops - 1) {
            const std::size_t stop = at + (static_cast<std::size_t>(std::countr_zero(stops)) >> shift);
            if (field == a) foundA = {start, stop};
            if (field == b) foundB = {start, stop};
            if (field == last || stop == size) {
                // Only the bytes before the closing separator count.
                if ((unusual & ((stops & (0 - stops)) - 1)) != 0) break;
                fieldA = foundA;
                fieldB = foundB;
                return field + 1;
            }
            ++field;
            start = stop + 1;
        }
        if (unusual != 0) return findTwoFieldsCarefully(line, delimiter, a, b, fieldA, fieldB);
    }
    for (;; ++at) {
        if (at == size || text[at] == delimiter) {
            if (field == a) foundA = {start, at};
            if (field == b) foundB = {start, at};
            if (field == last || at == size) break;
            ++field;
            start = at + 1;
        } else if (static_cast<unsigned char>(text[at]) < '#') {
            return findTwoFieldsCarefully(line, delimiter, a, b, fieldA, fieldB);
        }
    }
    fieldA = foundA;
    fieldB = foundB;
    return field + 1;
}

bool isBlankOrComment(std::string_view line) {
    for (const char c : line) {
        if (isBlank(c) || c == '\r') continue;
        return c == '#';
    }
    return true;
}

std::size_t byteOrderMarkLength(std::string_view line) {
    return line.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
}

std::string_view withoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

}  // namespace tolvex::cli
