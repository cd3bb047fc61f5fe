// SPDX-License-Identifier: MIT
#include "fields.h"

#include <algorithm>
#include <cstring>

namespace tolvex::cli {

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

std::size_t findTwoFields(std::string_view line, char delimiter, std::size_t a, std::size_t b,
                          Field &fieldA, Field &fieldB) {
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
