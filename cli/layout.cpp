// SPDX-License-Identifier: MIT
#include "layout.h"

#include <algorithm>
#include <cctype>

namespace tolvex::cli {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char p, char q) {
               return std::tolower(static_cast<unsigned char>(p)) ==
                      std::tolower(static_cast<unsigned char>(q));
           });
}

}  // namespace

LayoutDetector::LayoutDetector(const LayoutRequest &request, const ConversionSettings &settings,
                               std::shared_ptr<const Grid> grid)
    : request_(request), settings_(settings), transformer_(std::move(grid)) {}

void LayoutDetector::reset() {
    layout_ = Layout{};
    header_.clear();
    headerSeen_ = false;
    error_.clear();
}

bool LayoutDetector::resolveColumns(char delimiter, std::size_t &x, std::size_t &y) {
    std::size_t found[2];
    for (int i = 0; i < 2; ++i) {
        const ColumnName &column = request_.columns[i];
        if (column.number != 0) {
            found[i] = column.number - 1;
            continue;
        }
        splitFields(header_, delimiter, fields_);
        const auto match = std::find_if(fields_.begin(), fields_.end(), [&](const Field &field) {
            return sameName(field.text(header_), column.name);
        });
        if (match == fields_.end()) return false;
        found[i] = static_cast<std::size_t>(match - fields_.begin());
    }
    x = found[0];
    y = found[1];
    return true;
}

// With `fallback`, the first delimiter under which the columns exist is
// taken even when they hold no numbers, so that the line's fault is named.
bool LayoutDetector::tryDelimiter(char delimiter, std::string_view line, bool fallback) {
    double x = 0.0, y = 0.0;
    if (!request_.columns.empty()) {
        std::size_t xColumn = 0, yColumn = 0;
        if (!resolveColumns(delimiter, xColumn, yColumn)) return false;
        splitFields(line, delimiter, fields_);
        if (fields_.size() <= std::max(xColumn, yColumn)) return false;
        const bool numeric =
            parseCoordinate(fields_[xColumn].text(line), settings_, x) != AngleStatus::malformed &&
            parseCoordinate(fields_[yColumn].text(line), settings_, y) != AngleStatus::malformed;
        if (!numeric && !fallback) return false;
        layout_ = {true, delimiter, xColumn, yColumn, layout_.headerLine};
        return true;
    }
    splitFields(line, delimiter, fields_);
    std::vector<std::size_t> numeric;
    std::vector<double> values;
    // An angle with 60 minutes is a coordinate column all the same; its line
    // reports the fault.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        x = 0.0;
        if (parseCoordinate(fields_[i].text(line), settings_, x) != AngleStatus::malformed) {
            numeric.push_back(i);
            values.push_back(x);
        }
    }
    if (numeric.size() < 2) return false;
    // The first two numbers that the source system takes as a point: a
    // leading numeric point number is not an easting.  When no pair is a
    // point, the first two numbers, so that the lines report why.
    std::size_t chosen = 0;
    for (std::size_t i = 0; i + 1 < numeric.size(); ++i) {
        double xT = 0.0, yT = 0.0;
        if (transformer_.transform(settings_.source, settings_.target, values[i], values[i + 1],
                                   xT, yT) == ErrorCode::none) {
            chosen = i;
            break;
        }
    }
    layout_ = {true, delimiter, numeric[chosen], numeric[chosen + 1], layout_.headerLine};
    return true;
}

bool LayoutDetector::feed(std::string_view line, uint64_t lineNumber) {
    if (layout_.known || isBlankOrComment(line)) return true;
    if (request_.header && !headerSeen_) {
        headerSeen_ = true;
        header_.assign(line);
        layout_.headerLine = lineNumber;
        return true;
    }
    std::vector<char> delimiters;
    if (request_.delimiter != 0) delimiters = {request_.delimiter};
    else if (settings_.decimalComma) delimiters = {';', '\t', blankRuns};
    else delimiters = {';', '\t', ',', blankRuns};
    for (const bool fallback : {false, true}) {
        if (fallback && request_.columns.empty()) break;
        for (const char delimiter : delimiters)
            if (tryDelimiter(delimiter, line, fallback)) return true;
    }
    // Column names the header lacks under every separator: nothing later
    // can mend that.
    if (!request_.columns.empty()) {
        std::size_t x = 0, y = 0;
        const bool anyResolves = std::any_of(delimiters.begin(), delimiters.end(), [&](char d) {
            return resolveColumns(d, x, y);
        });
        if (!anyResolves) {
            error_ = "the header has no column ";
            for (const ColumnName &column : request_.columns) {
                if (column.number != 0) continue;
                error_ += "\"" + column.name + "\"";
                break;
            }
            return false;
        }
    }
    return true;
}

}  // namespace tolvex::cli
