// SPDX-License-Identifier: MIT
#include "layout.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "engine/system_names.h"
#include "header_names.h"

namespace tolvex::cli {

bool sameColumnName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char p, char q) {
               return std::tolower(static_cast<unsigned char>(p)) ==
                      std::tolower(static_cast<unsigned char>(q));
           });
}

LayoutDetector::LayoutDetector(const LayoutRequest &request, const ConversionSettings &settings,
                               std::shared_ptr<const GridChain> grids)
    : request_(request),
      pointSettings_(settings),
      commaSettings_(settings),
      fit_(settings.fit),
      commaGiven_(settings.decimalComma),
      transformer_(std::move(grids)) {
    transformer_.setRefuseImpossibleCoordinates(true);
    geographicSource_ = isGeographic(settings.source);
    commaSettings_.decimalComma = true;
    if (request_.delimiter != 0) delimiters_ = {request_.delimiter};
    else if (commaGiven_) delimiters_ = {';', '\t', blankRuns};
    else delimiters_ = {';', '\t', ',', blankRuns};
    // Decimal points first: a file that converted before any comma was
    // looked for converts as it did.
    for (const char delimiter : delimiters_) readings_.push_back({delimiter, commaGiven_});
    if (!commaGiven_) {
        for (const char delimiter : delimiters_)
            if (delimiter != ',') readings_.push_back({delimiter, true});
    }
    reset();
}

void LayoutDetector::reset() {
    layout_ = Layout{};
    layout_.decimalComma = commaGiven_;
    headerSeen_ = contentSeen_ = waiting_ = false;
    header_.clear();
    candidate_ = std::string();
    candidateLine_ = 0;
    headerFound_ = pairConverts_ = namesMoved_ = false;
    chosenBy_ = ColumnsChosenBy::numbers;
    error_.clear();
    resolveColumns();
}

// Resolves the requested columns under every separator once, from the
// header when names need it: not again for each line that waits for them.
void LayoutDetector::resolveColumns(std::string_view header) {
    resolved_.clear();
    if (request_.columns.empty()) return;
    for (const char delimiter : delimiters_) {
        Resolved resolved{delimiter, {false, false}, {0, 0}};
        bool split = false;
        for (int i = 0; i < 2; ++i) {
            const ColumnName &column = request_.columns[i];
            if (column.number != 0) {
                resolved.found[i] = true;
                resolved.column[i] = column.number - 1;
                continue;
            }
            if (!split) splitFields(header, delimiter, fields_);
            split = true;
            const auto match = std::find_if(fields_.begin(), fields_.end(), [&](const Field &field) {
                return sameColumnName(field.text(header), column.name);
            });
            resolved.found[i] = match != fields_.end();
            resolved.column[i] = static_cast<std::size_t>(match - fields_.begin());
        }
        resolved_.push_back(resolved);
    }
}

// With `fallback`, the first separator under which the columns exist is
// taken even when they hold no numbers, so that the line's fault is named.
bool LayoutDetector::tryResolved(const Resolved &resolved, std::string_view line, bool fallback) {
    if (!resolved.usable()) return false;
    const std::size_t x = resolved.column[0], y = resolved.column[1];
    splitFields(line, resolved.delimiter, fields_, std::max(x, y) + 1);
    if (fields_.size() <= std::max(x, y)) return false;
    const std::string_view xText = fields_[x].text(line), yText = fields_[y].text(line);
    double xValue = 0.0, yValue = 0.0;
    char xLetter = 0, yLetter = 0;
    AngleStatus xStatus = AngleStatus::malformed, yStatus = AngleStatus::malformed;
    auto read = [&](bool comma) {
        xStatus = parseCoordinate(xText, settingsFor(comma), xValue, &xLetter);
        yStatus = parseCoordinate(yText, settingsFor(comma), yValue, &yLetter);
        return xStatus != AngleStatus::malformed && yStatus != AngleStatus::malformed;
    };
    bool comma = commaGiven_;
    bool numeric = read(comma);
    // A comma in a number under another separator is its decimal comma.
    if (!numeric && !comma && resolved.delimiter != ',' &&
        (xText.find(',') != std::string_view::npos || yText.find(',') != std::string_view::npos)) {
        comma = read(true);
        numeric = comma || read(false);
    }
    if (!numeric && !fallback) return false;
    layout_.known = true;
    layout_.delimiter = resolved.delimiter;
    layout_.decimalComma = comma;
    layout_.xColumn = x;
    layout_.yColumn = y;
    const bool values = xStatus == AngleStatus::ok && yStatus == AngleStatus::ok;
    layout_.stripNumberMissing = values && lacksStripNumber(xValue);
    layout_.swappedConverts = values && !layout_.stripNumberMissing && xLetter == 0 &&
                              yLetter == 0 && !converts(xValue, yValue) && converts(yValue, xValue);
    return true;
}

bool LayoutDetector::lacksStripNumber(double x) const {
    const CoordinateSystem &source = pointSettings_.source;
    return (source.coordSys == 2 || source.coordSys == 3) && source.strip == 0 && x >= 0.0 &&
           x < 1000000.0;
}

bool LayoutDetector::converts(double x, double y) {
    // The engine takes a longitude of 1000 degrees to some strip: a point
    // number before the coordinates would be read as one.
    if (geographicSource_ && !(x >= -180.0 && x <= 180.0)) return false;
    if (fit_) return fit_->check(x, y) == fitting::PointStatus::transformed;
    double xT = 0.0, yT = 0.0;
    return transformer_.transform(pointSettings_.source, pointSettings_.target, x, y, xT, yT) ==
           ErrorCode::none;
}

void LayoutDetector::readNumbers(std::string_view line, const Reading &reading) {
    splitFields(line, reading.delimiter, fields_, detectionFields);
    numbers_.clear();
    const ConversionSettings &settings = settingsFor(reading.decimalComma);
    // An angle with 60 minutes is a coordinate column all the same; its line
    // reports the fault.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const std::string_view text = fields_[i].text(line);
        Number number{i, 0.0, 0, text.find(',') != std::string_view::npos,
                      text.find(reading.decimalComma ? ',' : '.') != std::string_view::npos};
        if (parseCoordinate(text, settings, number.value, &number.letter) != AngleStatus::malformed)
            numbers_.push_back(number);
    }
}

bool LayoutDetector::tryNumbers(std::string_view line) {
    struct Choice {
        Reading reading;
        std::size_t x, y;
        bool byLetters;
        double easting;
    };
    std::optional<Choice> swapped, fallback;
    auto take = [&](const Choice &choice, bool converting, bool swappedConverts) {
        layout_.known = true;
        layout_.delimiter = choice.reading.delimiter;
        layout_.decimalComma = choice.reading.decimalComma;
        layout_.xColumn = choice.x;
        layout_.yColumn = choice.y;
        layout_.stripNumberMissing = !converting && lacksStripNumber(choice.easting);
        layout_.swappedConverts = swappedConverts && !layout_.stripNumberMissing;
        pairConverts_ = converting;
        chosenBy_ = choice.byLetters ? ColumnsChosenBy::hemisphereLetters : ColumnsChosenBy::numbers;
        return true;
    };
    // A fit's area may hold point numbers as well as coordinates (a local
    // system numbered from 1000 with points 1001, 1002): there a pair
    // written with decimals is taken first, then any pair.
    for (int pass = fit_ ? 0 : 1; pass < 2; ++pass) {
        for (const Reading &reading : readings_) {
            readNumbers(line, reading);
            // A decimal comma that no option asked for is read only where a
            // number has one.
            const bool commaNeeded = reading.decimalComma && !commaGiven_;
            for (std::size_t i = 0; i + 1 < numbers_.size(); ++i) {
                const Number &a = numbers_[i], &b = numbers_[i + 1];
                if (commaNeeded && !a.comma && !b.comma) continue;
                if (pass == 0 && (!a.fraction || !b.fraction)) continue;
                const LetterOrder order = letterOrder(a.letter, b.letter);
                const bool byLetters = order == LetterOrder::swapped;
                const Number &x = byLetters ? b : a, &y = byLetters ? a : b;
                const Choice choice{reading, x.column, y.column, byLetters, x.value};
                if (!fallback) fallback = choice;
                if (order == LetterOrder::bothLatitudes || order == LetterOrder::bothLongitudes) continue;
                // Coordinates stand side by side: two numbers with a field
                // between them are no pair.  Under ',' a line of ';' and
                // decimal commas (9,5;51,25) splits into 9, "5;51" and 25,
                // which would otherwise be taken for a point.
                if (b.column != a.column + 1) continue;
                // The first two numbers that the source system takes as a point:
                // a leading numeric point number is not an easting.
                if (converts(x.value, y.value)) return take(choice, true, false);
                // Else a pair that is a point with its columns swapped (northing
                // first), where no letter says which is which.
                if (!swapped && a.letter == 0 && b.letter == 0 && converts(y.value, x.value))
                    swapped = choice;
            }
        }
    }
    // When no pair is a point, the first two numbers, so that the lines
    // report why.
    if (swapped) return take(*swapped, false, true);
    if (fallback) return take(*fallback, false, false);
    return false;
}

// A first line whose fields are names, none of them a number, under the
// separator of the data line after it.
bool LayoutDetector::looksLikeHeader(std::string_view line) {
    splitFields(line, layout_.delimiter, fields_, detectionFields);
    if (fields_.size() < 2) return false;
    bool named = false;
    for (const Field &field : fields_) {
        const std::string_view text = field.text(line);
        double value = 0.0;
        if (parseCoordinate(text, settingsFor(layout_.decimalComma), value) != AngleStatus::malformed)
            return false;
        named = named || std::any_of(text.begin(), text.end(), [](char c) {
                    const auto byte = static_cast<unsigned char>(c);
                    return (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z' ? true : byte >= 0x80;
                });
    }
    return named;
}

// The columns the header's names give, where the data line holds numbers
// in them: unless those are no point either way while the numbers found
// one, for then the names belong to other columns.
void LayoutDetector::chooseByNames(std::string_view line) {
    splitFields(header_, layout_.delimiter, fields_, detectionFields);
    std::vector<std::string_view> names;
    for (const Field &field : fields_) names.push_back(field.text(header_));
    const NamedAxes axes = namedAxes(names);
    if (!axes.found) return;
    const std::size_t x = axes.easting, y = axes.northing;
    splitFields(line, layout_.delimiter, fields_, std::max(x, y) + 1);
    if (fields_.size() <= std::max(x, y)) return;
    const ConversionSettings &settings = settingsFor(layout_.decimalComma);
    double xValue = 0.0, yValue = 0.0;
    char xLetter = 0, yLetter = 0;
    const AngleStatus xStatus = parseCoordinate(fields_[x].text(line), settings, xValue, &xLetter);
    const AngleStatus yStatus = parseCoordinate(fields_[y].text(line), settings, yValue, &yLetter);
    if (xStatus == AngleStatus::malformed || yStatus == AngleStatus::malformed) return;
    const bool values = xStatus == AngleStatus::ok && yStatus == AngleStatus::ok;
    if (letterOrder(xLetter, yLetter) == LetterOrder::swapped) std::swap(xValue, yValue);
    const bool namesConvert = values && converts(xValue, yValue);
    const bool namesSwapped = values && !namesConvert && xLetter == 0 && yLetter == 0 &&
                              converts(yValue, xValue);
    if (pairConverts_ && !namesConvert && !namesSwapped) return;
    namesMoved_ = x != layout_.xColumn || y != layout_.yColumn;
    layout_.xColumn = x;
    layout_.yColumn = y;
    layout_.stripNumberMissing = values && !namesConvert && lacksStripNumber(xValue);
    layout_.swappedConverts = namesSwapped && !layout_.stripNumberMissing;
    chosenBy_ = ColumnsChosenBy::headerNames;
}

bool LayoutDetector::foundMore() const {
    return (layout_.decimalComma && !commaGiven_) || headerFound_ ||
           chosenBy_ == ColumnsChosenBy::hemisphereLetters ||
           (chosenBy_ == ColumnsChosenBy::headerNames && namesMoved_);
}

std::string LayoutDetector::readingText(MessageLanguage language) const {
    return cli::readingText(language, layout_.delimiter, layout_.decimalComma, layout_.headerLine,
                            layout_.xColumn + 1, layout_.yColumn + 1, chosenBy_,
                            layout_.zColumn == Layout::noColumn ? 0 : layout_.zColumn + 1);
}

// When no separator gives the requested columns as two different ones,
// nothing later can mend it: names the first column that the header
// lacks under every separator, or the one column both name.
bool LayoutDetector::explainUnresolved() {
    if (request_.columns.empty() ||
        std::any_of(resolved_.begin(), resolved_.end(),
                    [](const Resolved &r) { return r.usable(); }))
        return false;
    auto shown = [&](int i) {
        const ColumnName &column = request_.columns[i];
        return column.number != 0 ? std::to_string(column.number) : "\"" + column.name + "\"";
    };
    for (int i = 0; i < 2; ++i) {
        if (std::none_of(resolved_.begin(), resolved_.end(),
                         [i](const Resolved &r) { return r.found[i]; })) {
            error_ = "the header has no column " + shown(i);
            return true;
        }
    }
    for (const Resolved &resolved : resolved_) {
        if (resolved.found[0] && resolved.found[1]) {
            error_ = "the columns " + shown(0) + " and " + shown(1) + " are both column " +
                     std::to_string(resolved.column[0] + 1) +
                     "; easting and northing need two columns";
            return true;
        }
    }
    error_ = "the header has the columns " + shown(0) + " and " + shown(1) +
             " under no one separator";
    return true;
}

bool LayoutDetector::tryColumns(std::string_view line, bool fallback) {
    for (const Resolved &resolved : resolved_)
        if (tryResolved(resolved, line, fallback)) return true;
    return false;
}

void LayoutDetector::stopWaiting() {
    if (!waiting_) return;
    waiting_ = false;
    // The first line is then taken as it was before anything waited: as the
    // line that shows the requested columns, when they exist in it.
    if (!request_.columns.empty() && tryColumns(candidate_, true)) layout_.firstLine = candidateLine_;
    candidate_ = std::string();
    // A header name it lacks leaves the heights without a column: every
    // point then fails, saying so.
    if (layout_.known) placeHeight();
}

bool LayoutDetector::feed(std::string_view line, uint64_t lineNumber, uint64_t endOffset) {
    if (layout_.known || isBlankOrComment(line)) return true;
    if (request_.header && !headerSeen_) {
        headerSeen_ = true;
        layout_.headerLine = lineNumber;
        if (request_.columns.empty() || request_.heightColumn) header_.assign(line);
        resolveColumns(line);
        return !explainUnresolved();
    }
    // Without --header the first line may be the header, which only the
    // next line can tell: it waits for that line, which must end within the
    // window, so that whether it waits never depends on where chunks end.
    const bool mayWait = !contentSeen_ && !request_.header && endOffset <= detectionWindow;
    contentSeen_ = true;
    const bool wasWaiting = waiting_;
    bool found = request_.columns.empty() ? tryNumbers(line) : tryColumns(line, false);
    if (!found) {
        if (mayWait) {
            waiting_ = true;
            candidate_.assign(line);
            candidateLine_ = lineNumber;
            return true;
        }
        stopWaiting();
        if (layout_.known) return true;
        if (!request_.columns.empty()) found = tryColumns(line, true);
    }
    waiting_ = false;
    if (found) {
        layout_.firstLine = lineNumber;
        if (wasWaiting && endOffset <= detectionWindow && looksLikeHeader(candidate_)) {
            layout_.headerLine = candidateLine_;
            header_ = std::move(candidate_);
            headerFound_ = true;
        } else if (wasWaiting && !request_.columns.empty()) {
            // A first line that is no header, where the requested columns
            // exist, reports what they hold, as the line read first would.
            const std::size_t last = std::max(layout_.xColumn, layout_.yColumn);
            splitFields(candidate_, layout_.delimiter, fields_, last + 1);
            if (fields_.size() > last) layout_.firstLine = candidateLine_;
        }
        if (request_.columns.empty() && layout_.headerLine != 0 && !fit_) chooseByNames(line);
    }
    candidate_ = std::string();
    return !layout_.known || placeHeight();
}

bool LayoutDetector::placeHeight() {
    if (!request_.heights) return true;
    const std::size_t after = std::max(layout_.xColumn, layout_.yColumn) + 1;
    if (!request_.heightColumn) {
        layout_.zColumn = after;
        return true;
    }
    const ColumnName &column = *request_.heightColumn;
    if (column.number != 0) {
        layout_.zColumn = column.number - 1;
    } else {
        splitFields(header_, layout_.delimiter, fields_);
        const auto match = std::find_if(fields_.begin(), fields_.end(), [&](const Field &field) {
            return sameColumnName(field.text(header_), column.name);
        });
        if (match == fields_.end()) {
            error_ = "the header has no column \"" + column.name + "\" for the heights";
            return false;
        }
        layout_.zColumn = static_cast<std::size_t>(match - fields_.begin());
    }
    if (layout_.zColumn == layout_.xColumn || layout_.zColumn == layout_.yColumn) {
        error_ = "the heights' column " + std::to_string(layout_.zColumn + 1) +
                 " holds a coordinate";
        return false;
    }
    return true;
}

}  // namespace tolvex::cli
