// SPDX-License-Identifier: MIT
#include "fields.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tolvex::cli {

// Digits and separators are read and written eight bytes to a word, the
// first byte lowest.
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

// The first `byte` in [at, end), or end: eight bytes at a time while the
// text has them, a byte equal to it showing as a zero byte of the word
// exclusive-ored with it (the lowest flagged byte is exact).
const char *findByte(const char *at, const char *end, char byte) {
    const uint64_t pattern = 0x0101010101010101ull * static_cast<unsigned char>(byte);
    for (; end - at >= 8; at += 8) {
        uint64_t word;
        std::memcpy(&word, at, 8);
        word ^= pattern;
        const uint64_t zeros = (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
        if (zeros != 0) return at + (std::countr_zero(zeros) >> 3);
    }
    while (at != end && *at != byte) ++at;
    return at;
}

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

}  // namespace

// Fields that neither start with a blank or a quote nor end in a blank
// (nearly all) are what the separators bound; any other line takes the
// careful way from its start.
std::size_t findTwoFields(std::string_view line, char delimiter, std::size_t a, std::size_t b,
                          Field &fieldA, Field &fieldB) {
    if (delimiter == blankRuns) return findTwoFieldsCarefully(line, delimiter, a, b, fieldA, fieldB);
    const std::size_t last = std::max(a, b);
    const char *const begin = line.data();
    const char *const end = begin + line.size();
    const char *start = begin;
    for (std::size_t field = 0;; ++field) {
        if (start != end && (*start == '"' || isBlank(*start)))
            return findTwoFieldsCarefully(line, delimiter, a, b, fieldA, fieldB);
        const char *const stop = findByte(start, end, delimiter);
        if (stop != start && isBlank(stop[-1]))
            return findTwoFieldsCarefully(line, delimiter, a, b, fieldA, fieldB);
        const Field found{static_cast<std::size_t>(start - begin),
                          static_cast<std::size_t>(stop - begin)};
        if (field == a) fieldA = found;
        if (field == b) fieldB = found;
        if (field == last || stop == end) return field + 1;
        start = stop + 1;
    }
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
