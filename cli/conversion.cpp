// SPDX-License-Identifier: MIT
#include "conversion.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstring>
#include <stdexcept>

#include "engine/system_names.h"
#include "fitting/fit_texts.h"
#include "number_text.h"
#include "texts.h"

namespace tolvex::cli {

// Turns a chunk of text lines into the same lines with their coordinates converted. convert()
// first classifies every line into lines_, with parseCoordinate() and letterOrder() reading
// geographic values, and puts the values of each readable point on xs_, ys_ and, with heights,
// zs_. One call then transforms these arrays in place, and a second pass walks lines_ in the same
// order to write the output. The two passes are tied together by position: the n-th record of kind
// point owns entry n of every per-point array. A line that fails is still written, and a
// diagnostic gives the reason.
AngleStatus parseCoordinate(std::string_view text, const ConversionSettings &settings,
                            double &value, char *hemisphere) {
    // Cleared before any return, so a metre value, a plain or packed number and a malformed text
    // all leave 0, which letterOrder() takes as no letter.
    if (hemisphere) *hemisphere = 0;
    if (!isGeographic(settings.source)) {
        return parseNumber(text, settings.decimalComma, value) ? AngleStatus::ok
                                                               : AngleStatus::malformed;
    }
    // Text in DMS form is taken first, whatever packedDms says; the setting decides just how a
    // bare number is read. As a packed number, 523015 stands for 52 degrees 30 minutes 15 seconds.
    if (looksLikeDmsText(text)) return parseDmsText(text, settings.decimalComma, value, hemisphere);
    double number = 0.0;
    if (!parseNumber(text, settings.decimalComma, number)) return AngleStatus::malformed;
    if (settings.packedDms) return unpackDms(number, value);
    value = number;
    return AngleStatus::ok;
}

LetterOrder letterOrder(char first, char second) {
    enum class Axis { none, latitude, longitude };
    auto axis = [](char letter) {
        switch (letter) {
        case 'N': case 'n': case 'S': case 's': return Axis::latitude;
        case 'E': case 'e': case 'O': case 'o': case 'W': case 'w': return Axis::longitude;
        default: return Axis::none;
        }
    };
    const Axis a = axis(first), b = axis(second);
    if (a == Axis::latitude && b == Axis::latitude) return LetterOrder::bothLatitudes;
    if (a == Axis::longitude && b == Axis::longitude) return LetterOrder::bothLongitudes;
    // One telling letter is enough. With (N, none) or (none, E) the latitude stands first, so the
    // pair is swapped; (E, none), (none, N) and (none, none) stay as placed. Pairs with two
    // letters of one axis have already returned above.
    return a == Axis::latitude || b == Axis::longitude ? LetterOrder::swapped
                                                        : LetterOrder::asPlaced;
}

// Members are initialised in the order the class declares them: targetPlain_ and plainDecimals_
// read targetGeographic_, so it must stay declared before both. The settings are copied, because
// convert() sets decimalComma anew for each layout.
ChunkConverter::ChunkConverter(const ConversionSettings &settings,
                               std::shared_ptr<const GridChain> grids)
    : settings_(settings),
      targetGeographic_(isGeographic(settings.target)),
      sourcePlain_(!isGeographic(settings.source)),
      targetPlain_(!targetGeographic_ || settings.angleOutput == AngleOutput::decimal),
      plainDecimals_(targetGeographic_ ? settings.degreeDecimals : settings.metreDecimals),
      transformer_(std::move(grids)),
      countGrids_(settings.gridColumn || settings.gridNames.size() > 1) {
    // No point has a latitude beyond a pole; the series would still give one
    // a place.
    transformer_.setRefuseImpossibleCoordinates(true);
    transformer_.setQuasigeoid(settings.quasigeoid);
}

namespace {

// The column is counted from 1, as the user sees it; callers add 1 to the layout's index.
std::string missingHeightText(MessageLanguage language, std::size_t column) {
    return language == MessageLanguage::german
               ? "keine Hoehe in Spalte " + std::to_string(column)
               : "no height in column " + std::to_string(column);
}

}  // namespace


namespace {

// The most bytes one value takes, in any form.
constexpr std::size_t maxValueLength = std::max(maxFixedLength, maxAngleTextLength);

// A chunk's output written through a raw pointer: room is made once per
// line (the line and two values), not checked at every piece appended.
class LineWriter {
public:
    explicit LineWriter(ByteBuffer &text) : text_(text) {}
    // Until this runs, the buffer's size is the room made so far and not the text written. The
    // output therefore has its true size once the writer has gone out of scope.
    ~LineWriter() { text_.resize(used_); }

    // Where the next `bytes` at most go.
    char *room(std::size_t bytes) {
        // Growth at least doubles the size: with a size of 100, 90 used and 50 wanted, it becomes
        // 200. Growing may move the buffer, so a pointer from an earlier call must not be used
        // after this one.
        if (text_.size() - used_ < bytes) text_.resize(std::max(2 * text_.size(), used_ + bytes));
        return text_.data() + used_;
    }
    // The end must point into the buffer as the last room() call left it, since the length is
    // taken from its start.
    void wroteUpTo(const char *end) { used_ = static_cast<std::size_t>(end - text_.data()); }
    std::size_t size() const { return used_; }

private:
    ByteBuffer &text_;
    std::size_t used_ = 0;
};

char *copy(char *out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// The same for a piece of a chunk that ends at `readable`: a short piece
// goes as one or two blocks of sixteen bytes when the chunk has them (the
// output has room for more), without a call.
char *copyPiece(char *out, std::string_view piece, const char *readable) {
    // Both blocks must lie inside the chunk, hence 32 readable bytes even for a short piece. A
    // piece of 5 bytes writes 16 and returns out + 5, so the next write covers the 11 surplus
    // bytes; one of 20 bytes writes 32. The output room must allow for this overrun.
    if (piece.size() <= 32 && readable - piece.data() >= 32) {
        std::memcpy(out, piece.data(), 16);
        if (piece.size() > 16) std::memcpy(out + 16, piece.data() + 16, 16);
        return out + piece.size();
    }
    return copy(out, piece);
}

}  // namespace

// Out of line, as the three below: the appended fields are rare, and
// inlined into convert() they made the compiler leave the number reading
// and writing out of its loop (25 instructions a line more).
[[gnu::noinline]] void ChunkConverter::computeFactors() {
    // Must run after the transformation, when xs_ and ys_ hold target coordinates. Failed points
    // get entries too, which keeps the indices in step; writeFactorFields() does not show them.
    convergence_.resize(xs_.size());
    scale_.resize(xs_.size());
    gridFactors(settings_.target, xs_.size(), xs_.data(), ys_.data(), convergence_.data(),
                scale_.data());
}

[[gnu::noinline]] char *ChunkConverter::writeAppendedNames(char *out, char delimiter) {
    // The order grid, convergence, scale is shared with writeAppendedFailure() and the second pass
    // of convert(). Changing it in one place would put values under the wrong names.
    if (settings_.gridColumn) out = writeGridField(out, delimiter, "grid");
    // The inner call runs first and its end is where the outer one writes, so convergence stands
    // before scale.
    if (settings_.factors)
        out = writeGridField(writeGridField(out, delimiter, "convergence"), delimiter, "scale");
    return out;
}

// Gives a line without usable columns as many appended fields as a converted line has, so the
// appended part keeps its shape.
[[gnu::noinline]] char *ChunkConverter::writeAppendedFailure(char *out, char delimiter) {
    if (settings_.gridColumn) out = writeGridField(out, delimiter, "*");
    if (settings_.factors) out = writeGridField(writeGridField(out, delimiter, "*"), delimiter, "*");
    return out;
}

[[gnu::noinline]] char *ChunkConverter::writeFactorFields(char *out, char delimiter,
                                                          bool transformed, std::size_t point,
                                                          bool comma) {
    // The flag is tested before the arrays are read, because a malformed line has no entry there.
    // The two factors stand or fall together: a finite convergence beside a scale that is not
    // finite still gives two stars.
    const bool known =
        transformed && std::isfinite(convergence_[point]) && std::isfinite(scale_[point]);
    for (const double value : {known ? convergence_[point] : 0.0, known ? scale_[point] : 0.0}) {
        *out++ = delimiter;
        if (known)
            out = writeFixed(out, value, settings_.factorDecimals, comma);
        else
            *out++ = '*';
    }
    return out;
}

// Serves the factors' names and stars as well as the grid's. Nothing is checked here: the room
// made for the line must already include the separator and the text.
char *ChunkConverter::writeGridField(char *out, char delimiter, std::string_view name) {
    *out++ = delimiter;
    return copy(out, name);
}

// Hemisphere letters of the input stay with DMS text, the form that has them.
char *ChunkConverter::writeValue(char *out, double value, char hemisphere) {
    if (!targetGeographic_) return writeFixed(out, value, settings_.metreDecimals, settings_.decimalComma);
    bool written = false;
    // One string is reused for every angle to save allocations, and the whole of it is copied out
    // below, so the text of the previous value has to go first.
    scratch_.clear();
    switch (settings_.angleOutput) {
    case AngleOutput::decimal:
        return writeFixed(out, value, settings_.degreeDecimals, settings_.decimalComma);
    case AngleOutput::dmsText:
        written = appendDmsText(scratch_, value, settings_.secondDecimals, settings_.decimalComma,
                                hemisphere);
        break;
    case AngleOutput::packed:
        written = appendPackedDms(scratch_, value, settings_.secondDecimals, settings_.decimalComma);
        break;
    }
    // Null tells the caller that the value has no text in this form; the caller then writes the
    // line again with stars.
    return written ? copy(out, scratch_) : nullptr;
}

char *ChunkConverter::writeWithHeight(char *out, std::string_view line, const LineRecord &record,
                                      bool transformed, std::size_t point, bool comma) {
    struct Placed {
        const Field *field;
        int value;  // 0 x, 1 y, 2 the height
    } placed[3] = {{&record.x, 0}, {&record.y, 1}, {&record.z, 2}};
    // The columns may stand in any order, and the loop below copies the text between neighbours.
    // With the height at 0 to 2, y at 3 to 5 and x at 6 to 8, it writes the height, a separator,
    // y, a separator and x. The three fields must not overlap, or the lengths taken from `at`
    // would be wrong.
    std::sort(std::begin(placed), std::end(placed),
              [](const Placed &a, const Placed &b) { return a.field->begin < b.field->begin; });
    std::size_t at = 0;
    for (const Placed &p : placed) {
        out = copy(out, line.substr(at, p.field->begin - at));
        at = p.field->end;
        // Leaves the point's arrays unread, as a malformed line has no entry in them. It also
        // means that a call with transformed false cannot return null, which convert() relies on
        // for its second try.
        if (!transformed) {
            *out++ = '*';
            continue;
        }
        if (p.value == 2) {
            // A height is in metres even when the target is geographic, so it takes the metre
            // decimals and not plainDecimals_.
            out = writeFixed(out, zs_[point], settings_.metreDecimals, comma);
        } else {
            const double value = p.value == 0 ? xs_[point] : ys_[point];
            const char letter = p.value == 0 ? record.xHemisphere : record.yHemisphere;
            out = targetPlain_ ? writeFixed(out, value, plainDecimals_, comma)
                               : writeValue(out, value, letter);
        }
        // Part of the line is already written by now; the caller starts over from the line's
        // beginning.
        if (!out) return nullptr;
    }
    return copy(out, line.substr(at));
}

// The result and the member arrays are used again from chunk to chunk: they are emptied here but
// keep their memory. Records hold offsets into `input`, which must stay in place until the second
// pass is done.
void ChunkConverter::convert(std::string_view input, const Layout &layout, uint64_t firstLine,
                             ChunkResult &result) {
    result.diagnostics.clear();
    result.points = result.failed = 0;
    lines_.clear();
    xs_.clear();
    ys_.clear();
    zs_.clear();
    const std::size_t zColumn = layout.zColumn;
    // A quasigeoid alone asks for heights, even when the layout found no column for them; each
    // data line then fails with a message instead of being converted without its height.
    const bool heights = settings_.quasigeoid != nullptr || zColumn != Layout::noColumn;
    const MessageLanguage language = settings_.language;
    // Each file has its own decimal separator, found with its columns.
    settings_.decimalComma = layout.decimalComma;
    // Settings the loops below read for every line, as locals: the
    // compiler must assume that the bytes written meanwhile may change what
    // lies behind a member.
    const bool comma = layout.decimalComma;
    const bool sourcePlain = sourcePlain_, targetPlain = targetPlain_;
    const int plainDecimals = plainDecimals_;
    const bool gridColumn = settings_.gridColumn, countGrids = countGrids_;
    const bool factors = settings_.factors;
    // Fields appended before each line's end: the grid, the factors.
    const bool appended = gridColumn || factors;
    // Both coordinates from one field would write the line twice over.
    if (layout.known && layout.xColumn == layout.yColumn)
        throw std::logic_error("both coordinates in one column");

    // First pass: classify every line and read its coordinates.  The
    // layout as locals too, for the stores into the lines' records.
    const std::size_t xColumn = layout.xColumn, yColumn = layout.yColumn;
    // The fields a line must have to reach both columns: with x in column 3 and y in column 1,
    // counted from 0, that is 4.
    const std::size_t needed = std::max(xColumn, yColumn) + 1;
    const char delimiter = layout.delimiter;
    const uint64_t headerLine = layout.headerLine, firstPointLine = layout.firstLine;
    const bool layoutKnown = layout.known;
    std::size_t begin = 0;
    uint64_t lineNumber = firstLine;
    while (begin < input.size()) {
        // `end` lies after the newline and `contentEnd` before the line's end characters: for
        // "a\r\n" at 0 they are 3 and 1. A last line without a newline ends with the chunk.
        const void *newline = std::memchr(input.data() + begin, '\n', input.size() - begin);
        const std::size_t end =
            newline ? static_cast<const char *>(newline) - input.data() + 1 : input.size();
        // Without its line end: the newline, and any carriage returns before.
        std::size_t contentEnd = newline ? end - 1 : end;
        while (contentEnd > begin && input[contentEnd - 1] == '\r') --contentEnd;
        std::string_view line{input.data() + begin, contentEnd - begin};
        // The fields are found after a byte order mark but keep their places
        // in the whole line, which is written with its mark.
        const std::size_t mark = lineNumber == 1 ? byteOrderMarkLength(line) : 0;
        line.remove_prefix(mark);
        // Begin and end count from the start of the chunk, the fields from the start of the line.
        // The kind stays passThrough for the header, blank lines and comments, which are copied as
        // they are and not counted as points.
        LineRecord record{begin, end, {0, 0}, {0, 0}, {0, 0}, LineKind::passThrough, 0, 0};
        if (lineNumber != headerLine && !isBlankOrComment(line)) {
            // Counts every data line, failed ones included; the second pass counts the failures.
            ++result.points;
            if (!layoutKnown || lineNumber < firstPointLine) {
                record.kind = LineKind::missingColumns;
                result.diagnostics.push_back({lineNumber, noCoordinatesText(language)});
            } else {
                // The bytes of the chunk that follow the line's content, its line end included: in
                // "1 2\n3 4" the first line has 4. They tell findTwoFields() how much lies behind
                // the line.
                const auto readableAfter =
                    static_cast<std::size_t>(input.data() + input.size() - (line.data() + line.size()));
                std::size_t present = findTwoFields(line, readableAfter, delimiter, xColumn,
                                                          yColumn, record.x, record.y);
                // A line too short for its coordinates skips this and keeps its count for the
                // message. If just the height is missing, `present` is set to 0, which sends the
                // line into the branch below and selects the text about the height.
                if (heights && present >= needed) {
                    if (zColumn != Layout::noColumn)
                        splitFields(line, delimiter, heightFields_, zColumn + 1);
                    if (zColumn != Layout::noColumn && heightFields_.size() > zColumn)
                        record.z = heightFields_[zColumn];
                    else
                        present = 0;
                }
                if (present < needed) {
                    record.kind = LineKind::missingColumns;
                    // One of the two may have been found. The line is copied whole, so neither
                    // place is needed.
                    record.x = record.y = Field{0, 0};
                    result.diagnostics.push_back(
                        {lineNumber, heights && present == 0 && zColumn != Layout::noColumn
                                         ? missingHeightText(language, zColumn + 1)
                                     : heights && zColumn == Layout::noColumn
                                         ? std::string(language == MessageLanguage::german
                                                           ? "keine Spalte der Hoehen"
                                                           : "no column of heights")
                                         : missingColumnText(language, present, xColumn + 1,
                                                             yColumn + 1)});
                } else {
                    double x = 0.0, y = 0.0;
                    AngleStatus xStatus = AngleStatus::ok, yStatus = AngleStatus::ok;
                    LetterOrder order = LetterOrder::asPlaced;
                    // Metre values carry no letters: the letters stay 0 and the order stays as
                    // placed.
                    if (sourcePlain) {
                        if (!parseNumber(record.x.text(line), comma, x))
                            xStatus = AngleStatus::malformed;
                        if (!parseNumber(record.y.text(line), comma, y))
                            yStatus = AngleStatus::malformed;
                    } else {
                        xStatus = parseCoordinate(record.x.text(line), settings_, x,
                                                  &record.xHemisphere);
                        yStatus = parseCoordinate(record.y.text(line), settings_, y,
                                                  &record.yHemisphere);
                        // Hemisphere letters say which value is which, line
                        // by line: each result goes back to the field it
                        // came from.
                        if (xStatus == AngleStatus::ok && yStatus == AngleStatus::ok &&
                            (record.xHemisphere != 0 || record.yHemisphere != 0))
                            order = letterOrder(record.xHemisphere, record.yHemisphere);
                        // For "52N 13E" read as x and y, this makes x 13 and y 52, while record.x
                        // now names the second field. The engine gets the longitude as x, and each
                        // result returns to its own field. Values, fields and letters must be
                        // swapped together.
                        if (order == LetterOrder::swapped) {
                            std::swap(x, y);
                            std::swap(record.x, record.y);
                            std::swap(record.xHemisphere, record.yHemisphere);
                        }
                    }
                    if (order == LetterOrder::bothLatitudes || order == LetterOrder::bothLongitudes) {
                        record.kind = LineKind::malformed;
                        result.diagnostics.push_back(
                            {lineNumber, sameAxisLettersText(language, order == LetterOrder::bothLatitudes)});
                    } else if (xStatus == AngleStatus::ok && yStatus == AngleStatus::ok) {
                        record.kind = LineKind::point;
                        if (heights) {
                            // The height fails its point whole: no line keeps
                            // an old height beside new coordinates.
                            double z = 0.0;
                            // The height is read before x and y are stored, so a bad one adds
                            // nothing to any array. Pushing x and y first would leave zs_ shorter
                            // and give later points the wrong heights.
                            if (!parseNumber(record.z.text(line), comma, z)) {
                                record.kind = LineKind::malformed;
                                result.diagnostics.push_back(
                                    {lineNumber, notANumberText(language, zColumn + 1,
                                                                record.z.text(line))});
                            } else {
                                zs_.push_back(z);
                            }
                        }
                        if (record.kind == LineKind::point) {
                            xs_.push_back(x);
                            ys_.push_back(y);
                        }
                    } else {
                        record.kind = LineKind::malformed;
                        // One diagnostic per line: when both values are bad, x is reported. No
                        // swap has happened on this path, so xColumn and yColumn still belong to
                        // record.x and record.y.
                        const bool xBad = xStatus != AngleStatus::ok;
                        const std::size_t column = (xBad ? xColumn : yColumn) + 1;
                        const Field &field = xBad ? record.x : record.y;
                        result.diagnostics.push_back(
                            {lineNumber, (xBad ? xStatus : yStatus) == AngleStatus::malformed
                                             ? notANumberText(language, column, field.text(line))
                                             : minutesOrSecondsText(language, column)});
                    }
                }
            }
        }
        // The fields were found in the line without its mark, but the second pass cuts the whole
        // line. With a mark of 3 bytes, a field at 0 to 5 becomes 3 to 8.
        if (mark != 0) {
            record.x = {record.x.begin + mark, record.x.end + mark};
            record.y = {record.y.begin + mark, record.y.end + mark};
            record.z = {record.z.begin + mark, record.z.end + mark};
        }
        // Every line gets a record, whatever its kind, so the second pass can count line numbers
        // again from firstLine.
        lines_.push_back(record);
        begin = end;
        ++lineNumber;
    }

    // 0 means converted; any other value becomes a message in the second pass.
    status_.assign(xs_.size(), 0);
    if (countGrids) {
        // -1 stands for no grid. It also remains for every point when a fit is used, as the fit is
        // not given this array; the grid column then shows "-".
        gridUsed_.assign(xs_.size(), -1);
        result.pointsByGrid.assign(settings_.gridNames.size(), 0);
    }
    if (!xs_.empty() && settings_.fit) {
        // The same arrays are input and output, so the source coordinates are gone after this
        // call.
        settings_.fit->transform(xs_.size(), xs_.data(), ys_.data(), xs_.data(), ys_.data(),
                                 status_.data(), settings_.distribution);
    } else if (!xs_.empty()) {
        if (heights)
            transformer_.transform(settings_.source, settings_.target, xs_.size(), xs_.data(),
                                   ys_.data(), zs_.data(), xs_.data(), ys_.data(), zs_.data(),
                                   status_.data(), countGrids ? gridUsed_.data() : nullptr);
        else
            transformer_.transform(settings_.source, settings_.target, xs_.size(), xs_.data(),
                                   ys_.data(), xs_.data(), ys_.data(), status_.data(),
                                   countGrids ? gridUsed_.data() : nullptr);
        if (factors) computeFactors();
    }

    // Second pass: write the lines, diagnostics of failed points merged in
    // line order with those of the first pass.
    const char *const readable = input.data() + input.size();
    std::vector<Diagnostic> parseDiagnostics;
    // Set aside so that the second pass can fill the result's list anew in line order. They are
    // already sorted by line, because the first pass went through the lines in turn.
    parseDiagnostics.swap(result.diagnostics);
    std::size_t nextParseDiagnostic = 0;
    std::size_t point = 0;
    bool failedYet = false;
    // A first estimate to avoid growing: a chunk of 1000 bytes starts with 1500 and two values.
    // Longer output is still possible, as room() enlarges the buffer line by line.
    result.output.resize(input.size() + input.size() / 2 + 2 * maxValueLength);
    LineWriter writer(result.output);
    lineNumber = firstLine;
    // The longest grid field: its separator and the longest name.
    std::size_t gridFieldLength = 0;
    if (gridColumn) {
        // The five characters are a separator and the header's "grid"; they also cover the
        // one-character fields "*" and "-". A grid name of 8 bytes raises the length to 9.
        gridFieldLength = std::string_view("-grid").size();
        for (const std::string &name : settings_.gridNames)
            gridFieldLength = std::max(gridFieldLength, name.size() + 1);
    }
    // The factors' two fields, each with its separator.
    const std::size_t factorFieldsLength =
        factors ? 2 * (std::max(maxFixedLength, std::string_view("convergence").size()) + 1) : 0;
    for (const LineRecord &record : lines_) {
        std::string_view line{input.data() + record.begin, record.end - record.begin};
        // With appended fields, they go before the line's end.
        std::string_view lineEnd;
        if (appended) {
            // The end is split off for lines that get fields and is written after them. A comment
            // or blank line keeps its end in `line`, and its lineEnd is not written, or the line
            // would end twice.
            const std::size_t content = withoutLineEnd(line).size();
            lineEnd = line.substr(content);
            if (record.kind != LineKind::passThrough || lineNumber == layout.headerLine)
                line = line.substr(0, content);
        }
        // Taken before anything of this line is written, so that a run stopping at a failure can
        // cut the output at a line boundary.
        const std::size_t outputBefore = writer.size();
        // None of the writes below checks for space, so this must cover the longest form of the
        // line: its own text, three values and the appended fields. Anything new that is appended
        // has to be added here.
        char *out = writer.room(line.size() + lineEnd.size() + 3 * maxValueLength + gridFieldLength +
                                factorFieldsLength);
        bool failed = false;
        switch (record.kind) {
        case LineKind::passThrough:
            out = copy(out, line);
            if (appended && lineNumber == layout.headerLine && layout.headerLine != 0)
                out = copy(writeAppendedNames(out, delimiter), lineEnd);
            break;
        case LineKind::missingColumns:
            failed = true;
            out = copy(out, line);
            if (appended) out = copy(writeAppendedFailure(out, delimiter), lineEnd);
            break;
        case LineKind::point:
        case LineKind::malformed: {
            // The status is read for points alone. For a malformed line `point` is the index of
            // the next point and may lie past the end of the array.
            const uint16_t status = record.kind == LineKind::point ? status_[point] : 0;
            bool transformed = record.kind == LineKind::point && status == 0;
            if (record.kind == LineKind::point && status != 0) {
                // The fit has status codes of its own, so its numbers must not go through the
                // engine's messages. With heights, the code for outside the grid is worded for the
                // quasigeoid.
                std::string reason =
                    settings_.fit ? fitting::pointStatusText(status, language)
                    : heights && status == static_cast<uint16_t>(ErrorCode::outsideGrid)
                        ? outsideQuasigeoidText(language)
                        : errorMessage(status, language);
                if (layout.swappedConverts && lineNumber == layout.firstLine)
                    reason += swappedColumnsText(language, layout.yColumn + 1, layout.xColumn + 1);
                if (layout.stripNumberMissing && lineNumber == layout.firstLine)
                    reason += stripNumberMissingText(language, settings_.source.coordSys == 3);
                result.diagnostics.push_back({lineNumber, std::move(reason)});
            }
            // The two fields in the order they stand in the line.
            const bool xFirst = record.x.begin <= record.y.begin;
            const Field &first = xFirst ? record.x : record.y;
            const Field &second = xFirst ? record.y : record.x;
            // Pieces of the line between its fields: no bounds to check.
            const std::string_view before{line.data(), first.begin};
            const std::string_view between{line.data() + first.end, second.begin - first.end};
            const std::string_view after{line.data() + second.end, line.size() - second.end};
            // Kept because `out` becomes null when a value cannot be written; the line is then
            // written again from here, over what was begun.
            char *const start = out;
            if (heights) {
                // Lines with a height take the general path; the plain one
                // below stays as fast as it is for two coordinates.
                if (char *written = writeWithHeight(out, line, record, transformed, point, comma)) {
                    out = written;
                } else {
                    result.diagnostics.push_back({lineNumber, unwritableText(language)});
                    transformed = false;
                    // This time each value is a star, so the call gives a valid end.
                    out = writeWithHeight(start, line, record, false, point, comma);
                }
            } else if (transformed) {
                const double firstValue = xFirst ? xs_[point] : ys_[point];
                const double secondValue = xFirst ? ys_[point] : xs_[point];
                const char firstLetter = xFirst ? record.xHemisphere : record.yHemisphere;
                const char secondLetter = xFirst ? record.yHemisphere : record.xHemisphere;
                out = copyPiece(out, before, readable);
                out = targetPlain ? writeFixed(out, firstValue, plainDecimals, comma)
                                   : writeValue(out, firstValue, firstLetter);
                // Null from the first value skips the rest and leads to the failure branch, so a
                // line never shows one new coordinate beside an old one.
                if (out) {
                    out = copyPiece(out, between, readable);
                    out = targetPlain ? writeFixed(out, secondValue, plainDecimals, comma)
                                       : writeValue(out, secondValue, secondLetter);
                }
                if (out) {
                    out = copyPiece(out, after, readable);
                } else {
                    // From here the point counts as failed: it gets stars in its fields, is
                    // counted in `failed` and is left out of the points per grid.
                    transformed = false;
                    result.diagnostics.push_back({lineNumber, unwritableText(language)});
                }
            }
            // Serves malformed lines, points the engine refused and values without a text alike:
            // "P1 5 abc" with both coordinates starred becomes "P1 * *".
            if (!transformed && !heights) {
                out = copy(start, before);
                *out++ = '*';
                out = copy(out, between);
                *out++ = '*';
                out = copy(out, after);
            }
            // Asks for `transformed` as it stands after writing, so the counts per grid include
            // just the points whose coordinates reached the output.
            const int grid = transformed && countGrids ? gridUsed_[point] : -1;
            if (grid >= 0) ++result.pointsByGrid[static_cast<std::size_t>(grid)];
            if (gridColumn) {
                const std::string_view name = !transformed ? std::string_view("*")
                                              : grid < 0   ? std::string_view("-")
                                                           : std::string_view(settings_.gridNames[grid]);
                out = writeGridField(out, delimiter, name);
            }
            if (factors) out = writeFactorFields(out, delimiter, transformed, point, comma);
            if (appended) out = copy(out, lineEnd);
            // Moves on for failed points too, since they have entries in the arrays, but not for
            // malformed lines, which have none. It must come after the last use of `point` for
            // this line.
            if (record.kind == LineKind::point) ++point;
            failed = !transformed;
            break;
        }
        }
        writer.wroteUpTo(out);
        if (failed) {
            ++result.failed;
            if (!failedYet) {
                failedYet = true;
                result.outputBeforeFailure = outputBefore;
            }
        }
        // One index is enough to merge the two lists, as both follow the lines. The messages of
        // this line are added before the next line can add its own.
        while (nextParseDiagnostic < parseDiagnostics.size() &&
               parseDiagnostics[nextParseDiagnostic].line == lineNumber) {
            result.diagnostics.push_back(std::move(parseDiagnostics[nextParseDiagnostic++]));
        }
        ++lineNumber;
    }
    // Without a failure the whole output counts, and the writer's size is used because the buffer
    // still includes unused room here.
    if (!failedYet) result.outputBeforeFailure = writer.size();
}

}  // namespace tolvex::cli
