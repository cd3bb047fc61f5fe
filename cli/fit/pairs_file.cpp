// SPDX-License-Identifier: MIT
#include "fit/pairs_file.h"

#include <map>
#include <optional>

#include "fields.h"
#include "number_text.h"
#include "texts.h"

namespace tolvex::cli {

namespace {

constexpr std::size_t pairFields = 5;  // id x y X Y

struct ContentLine {
    uint64_t number;
    std::string_view text;
};

struct Reading {
    char delimiter;
    bool decimalComma;
};

bool german(MessageLanguage language) { return language == MessageLanguage::german; }

// Whether `line` holds an identical point under `reading`.
bool isPair(std::string_view line, const Reading &reading, std::vector<Field> &fields) {
    splitFields(line, reading.delimiter, fields, pairFields);
    if (fields.size() < pairFields || fields[0].text(line).empty()) return false;
    for (std::size_t i = 1; i < pairFields; ++i) {
        double value = 0.0;
        if (!parseNumber(fields[i].text(line), reading.decimalComma, value)) return false;
    }
    return true;
}

// The first reading under which `line` is an identical point: separators
// in the tool's order, a decimal point before a decimal comma.
std::optional<Reading> readingOf(std::string_view line, const PairsRequest &request,
                                 std::vector<Field> &fields) {
    const std::vector<char> delimiters =
        request.delimiter != 0 ? std::vector<char>{request.delimiter}
                               : std::vector<char>{';', '\t', ',', blankRuns};
    for (const char delimiter : delimiters) {
        for (const bool comma : {false, true}) {
            if (request.decimalComma ? !comma : comma && delimiter == ',') continue;
            if (isPair(line, {delimiter, comma}, fields)) return Reading{delimiter, comma};
        }
    }
    return std::nullopt;
}

// A header: fields that are names, none of them a number.
bool isHeader(std::string_view line, const Reading &reading, std::vector<Field> &fields) {
    splitFields(line, reading.delimiter, fields);
    if (fields.size() < 2) return false;
    for (const Field &field : fields) {
        double value = 0.0;
        if (parseNumber(field.text(line), reading.decimalComma, value)) return false;
    }
    return true;
}

std::string lineText(const std::string &name, uint64_t line, const std::string &reason) {
    return name + ":" + std::to_string(line) + ": " + reason;
}

std::string fewColumnsText(MessageLanguage language, std::size_t present) {
    const std::string count = std::to_string(present);
    if (german(language))
        return "nur " + count + (present == 1 ? " Spalte" : " Spalten") +
               "; eine Zeile identischer Punkte hat Punktnummer x y X Y";
    return "only " + count + (present == 1 ? " column" : " columns") +
           "; a line of identical points holds ID x y X Y";
}

}  // namespace

bool readPairs(std::string_view text, const std::string &name, const PairsRequest &request,
               MessageLanguage language, PairsFile &pairs, std::string &problem) {
    std::vector<ContentLine> lines;
    uint64_t number = 1;
    for (std::size_t begin = 0; begin < text.size(); ++number) {
        const std::size_t newline = text.find('\n', begin);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        std::string_view line = withoutLineEnd(text.substr(begin, end - begin));
        if (number == 1) line.remove_prefix(byteOrderMarkLength(line));
        if (!isBlankOrComment(line)) lines.push_back({number, line});
        begin = end;
    }
    if (lines.empty()) {
        problem = name + (german(language) ? ": keine identischen Punkte" : ": no identical points");
        return false;
    }
    std::vector<Field> fields;
    std::size_t first = request.header ? 1 : 0;
    if (first < lines.size()) {
        std::optional<Reading> reading = readingOf(lines[first].text, request, fields);
        if (!reading && !request.header && lines.size() > 1) {
            // A first line that is no point may be a header over points.
            const std::optional<Reading> next = readingOf(lines[1].text, request, fields);
            if (next && isHeader(lines[0].text, *next, fields)) {
                reading = next;
                first = 1;
            }
        }
        if (reading) {
            pairs.delimiter = reading->delimiter;
            pairs.decimalComma = reading->decimalComma;
        } else {
            pairs.delimiter = request.delimiter != 0 ? request.delimiter : blankRuns;
            pairs.decimalComma = request.decimalComma;
        }
    }
    if (first == 1) pairs.headerLine = lines[0].number;
    if (first >= lines.size()) {
        problem = name + (german(language) ? ": keine identischen Punkte" : ": no identical points");
        return false;
    }
    std::map<std::string, uint64_t, std::less<>> seen;
    for (std::size_t i = first; i < lines.size(); ++i) {
        const std::string_view line = lines[i].text;
        splitFields(line, pairs.delimiter, fields, pairFields);
        if (fields.size() < pairFields) {
            problem = lineText(name, lines[i].number, fewColumnsText(language, fields.size()));
            return false;
        }
        fitting::IdenticalPoint point;
        point.id = std::string(fields[0].text(line));
        if (point.id.empty()) {
            problem = lineText(name, lines[i].number,
                               german(language) ? "der Punkt hat keine Punktnummer"
                                                : "the point has no ID");
            return false;
        }
        double *const values[4] = {&point.sourceX, &point.sourceY, &point.targetX, &point.targetY};
        for (std::size_t k = 1; k < pairFields; ++k) {
            if (!parseNumber(fields[k].text(line), pairs.decimalComma, *values[k - 1])) {
                problem = lineText(name, lines[i].number,
                                   notANumberText(language, k + 1, fields[k].text(line)));
                return false;
            }
        }
        const auto [where, fresh] = seen.emplace(point.id, lines[i].number);
        if (!fresh) {
            const std::string earlier = std::to_string(where->second);
            problem = lineText(name, lines[i].number,
                               german(language)
                                   ? "die Punktnummer " + point.id + " kommt zweimal vor (auch in Zeile " + earlier + ")"
                                   : "the point ID " + point.id + " occurs twice (also in line " + earlier + ")");
            return false;
        }
        pairs.points.push_back(std::move(point));
        pairs.lines.push_back(lines[i].number);
    }
    return true;
}

}  // namespace tolvex::cli
