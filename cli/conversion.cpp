// SPDX-License-Identifier: MIT
#include "conversion.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/system_names.h"
#include "number_text.h"
#include "texts.h"

namespace tolvex::cli {

AngleStatus parseCoordinate(std::string_view text, const ConversionSettings &settings,
                            double &value, char *hemisphere) {
    if (hemisphere) *hemisphere = 0;
    if (!isGeographic(settings.source)) {
        return parseNumber(text, settings.decimalComma, value) ? AngleStatus::ok
                                                               : AngleStatus::malformed;
    }
    if (looksLikeDmsText(text)) return parseDmsText(text, settings.decimalComma, value, hemisphere);
    double number = 0.0;
    if (!parseNumber(text, settings.decimalComma, number)) return AngleStatus::malformed;
    if (settings.packedDms) return unpackDms(number, value);
    value = number;
    return AngleStatus::ok;
}

ChunkConverter::ChunkConverter(const ConversionSettings &settings, std::shared_ptr<const Grid> grid)
    : settings_(settings),
      targetGeographic_(isGeographic(settings.target)),
      transformer_(std::move(grid)) {}

// Hemisphere letters of the input stay with DMS text, the form that has them.
bool ChunkConverter::appendValue(std::string &out, double value, char hemisphere) const {
    if (!targetGeographic_) return appendFixed(out, value, settings_.metreDecimals, settings_.decimalComma);
    switch (settings_.angleOutput) {
    case AngleOutput::decimal:
        return appendFixed(out, value, settings_.degreeDecimals, settings_.decimalComma);
    case AngleOutput::dmsText:
        return appendDmsText(out, value, settings_.secondDecimals, settings_.decimalComma,
                             hemisphere);
    case AngleOutput::packed:
        return appendPackedDms(out, value, settings_.secondDecimals, settings_.decimalComma);
    }
    return false;
}

void ChunkConverter::convert(std::string_view input, const Layout &layout, uint64_t firstLine,
                             ChunkResult &result) {
    result.output.clear();
    result.diagnostics.clear();
    result.points = result.failed = 0;
    lines_.clear();
    xs_.clear();
    ys_.clear();
    const MessageLanguage language = settings_.language;
    // Both coordinates from one field would write the line twice over.
    if (layout.known && layout.xColumn == layout.yColumn)
        throw std::logic_error("both coordinates in one column");

    // First pass: classify every line and read its coordinates.
    std::size_t begin = 0;
    uint64_t lineNumber = firstLine;
    while (begin < input.size()) {
        const void *newline = std::memchr(input.data() + begin, '\n', input.size() - begin);
        const std::size_t end =
            newline ? static_cast<const char *>(newline) - input.data() + 1 : input.size();
        std::string_view line = withoutLineEnd(input.substr(begin, end - begin));
        // The fields are found after a byte order mark but keep their places
        // in the whole line, which is written with its mark.
        const std::size_t mark = lineNumber == 1 ? byteOrderMarkLength(line) : 0;
        line.remove_prefix(mark);
        LineRecord record{begin, end, {0, 0}, {0, 0}, LineKind::passThrough, 0, 0};
        if (lineNumber != layout.headerLine && !isBlankOrComment(line)) {
            ++result.points;
            if (!layout.known || lineNumber < layout.firstLine) {
                record.kind = LineKind::missingColumns;
                result.diagnostics.push_back({lineNumber, noCoordinatesText(language)});
            } else {
                const std::size_t needed = std::max(layout.xColumn, layout.yColumn) + 1;
                splitFields(line, layout.delimiter, fields_, needed);
                if (fields_.size() < needed) {
                    record.kind = LineKind::missingColumns;
                    result.diagnostics.push_back(
                        {lineNumber, missingColumnText(language, fields_.size(),
                                                       layout.xColumn + 1, layout.yColumn + 1)});
                } else {
                    record.x = fields_[layout.xColumn];
                    record.y = fields_[layout.yColumn];
                    double x = 0.0, y = 0.0;
                    const AngleStatus xStatus =
                        parseCoordinate(record.x.text(line), settings_, x, &record.xHemisphere);
                    const AngleStatus yStatus =
                        parseCoordinate(record.y.text(line), settings_, y, &record.yHemisphere);
                    if (xStatus == AngleStatus::ok && yStatus == AngleStatus::ok) {
                        record.kind = LineKind::point;
                        xs_.push_back(x);
                        ys_.push_back(y);
                    } else {
                        record.kind = LineKind::malformed;
                        const bool xBad = xStatus != AngleStatus::ok;
                        const std::size_t column = (xBad ? layout.xColumn : layout.yColumn) + 1;
                        const Field &field = xBad ? record.x : record.y;
                        result.diagnostics.push_back(
                            {lineNumber, (xBad ? xStatus : yStatus) == AngleStatus::malformed
                                             ? notANumberText(language, column, field.text(line))
                                             : minutesOrSecondsText(language, column)});
                    }
                }
            }
        }
        if (mark != 0) {
            record.x = {record.x.begin + mark, record.x.end + mark};
            record.y = {record.y.begin + mark, record.y.end + mark};
        }
        lines_.push_back(record);
        begin = end;
        ++lineNumber;
    }

    status_.assign(xs_.size(), 0);
    if (!xs_.empty()) {
        transformer_.transform(settings_.source, settings_.target, xs_.size(), xs_.data(),
                               ys_.data(), xs_.data(), ys_.data(), status_.data());
    }

    // Second pass: write the lines, diagnostics of failed points merged in
    // line order with those of the first pass.
    std::vector<Diagnostic> parseDiagnostics;
    parseDiagnostics.swap(result.diagnostics);
    std::size_t nextParseDiagnostic = 0;
    std::size_t point = 0;
    bool failedYet = false;
    result.output.reserve(input.size() + input.size() / 4);
    lineNumber = firstLine;
    for (const LineRecord &record : lines_) {
        const std::string_view line = input.substr(record.begin, record.end - record.begin);
        const std::size_t outputBefore = result.output.size();
        bool failed = false;
        switch (record.kind) {
        case LineKind::passThrough:
            result.output.append(line);
            break;
        case LineKind::missingColumns:
            failed = true;
            result.output.append(line);
            break;
        case LineKind::point:
        case LineKind::malformed: {
            const uint16_t status = record.kind == LineKind::point ? status_[point] : 0;
            bool transformed = record.kind == LineKind::point && status == 0;
            if (record.kind == LineKind::point && status != 0) {
                std::string reason = errorMessage(status, language);
                if (layout.swappedConverts && lineNumber == layout.firstLine)
                    reason += swappedColumnsText(language, layout.yColumn + 1, layout.xColumn + 1);
                result.diagnostics.push_back({lineNumber, std::move(reason)});
            }
            // The two fields in the order they stand in the line.
            const bool xFirst = record.x.begin <= record.y.begin;
            const Field &first = xFirst ? record.x : record.y;
            const Field &second = xFirst ? record.y : record.x;
            double firstValue = 0.0, secondValue = 0.0;
            if (transformed) {
                firstValue = xFirst ? xs_[point] : ys_[point];
                secondValue = xFirst ? ys_[point] : xs_[point];
            }
            const char firstLetter = xFirst ? record.xHemisphere : record.yHemisphere;
            const char secondLetter = xFirst ? record.yHemisphere : record.xHemisphere;
            if (record.kind == LineKind::point) ++point;
            const std::string_view between = line.substr(first.end, second.begin - first.end);
            if (transformed) {
                result.output.append(line.substr(0, first.begin));
                transformed = appendValue(result.output, firstValue, firstLetter);
                result.output.append(between);
                transformed = transformed && appendValue(result.output, secondValue, secondLetter);
                result.output.append(line.substr(second.end));
                if (!transformed) {
                    result.output.resize(outputBefore);
                    result.diagnostics.push_back({lineNumber, unwritableText(language)});
                }
            }
            if (!transformed) {
                result.output.append(line.substr(0, first.begin));
                result.output += '*';
                result.output.append(between);
                result.output += '*';
                result.output.append(line.substr(second.end));
            }
            failed = !transformed;
            break;
        }
        }
        if (failed) {
            ++result.failed;
            if (!failedYet) {
                failedYet = true;
                result.outputBeforeFailure = outputBefore;
            }
        }
        while (nextParseDiagnostic < parseDiagnostics.size() &&
               parseDiagnostics[nextParseDiagnostic].line == lineNumber) {
            result.diagnostics.push_back(std::move(parseDiagnostics[nextParseDiagnostic++]));
        }
        ++lineNumber;
    }
    if (!failedYet) result.outputBeforeFailure = result.output.size();
}

}  // namespace tolvex::cli
