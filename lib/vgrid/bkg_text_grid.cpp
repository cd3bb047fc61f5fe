// SPDX-License-Identifier: MIT
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/read_only_file.h"
#include "vgrid/vertical_formats.h"

namespace tolvex {

namespace {

// Coordinates are written rounded (GCG2016's 30" as 0.008333 degrees):
// within this part of a spacing a node lies on its grid line; anything
// farther off is not on the grid.
constexpr double onLineTolerance = 1e-3;

// One data line of the text, in degrees and metres, kept in the order read. Nodes are collected
// first because the grid's origin, spacing and size can only be derived once the last line is in.
// zeta still holds the file's marker for a missing value here; it becomes NaN when the node is put
// in its cell.
struct Node {
    double lat, lon, zeta;
};

// The carriage return counts as a blank, so a line ending in CR LF, cut at the line feed, reads
// like one ending in LF alone.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The numbers of one line; false when the line holds anything else.
bool readNumbers(std::string_view line, std::vector<double> &numbers) {
    // The caller's vector is reused from line to line. After a false return it may hold the
    // numbers read before the bad token, so its content counts only on true.
    numbers.clear();
    std::size_t at = 0;
    while (true) {
        while (at < line.size() && isBlank(line[at])) ++at;
        if (at == line.size()) return true;
        double value = 0.0;
        const char *first = line.data() + at;
        // std::from_chars takes a minus sign but no plus, so a plus is stepped over by hand. A
        // plus at the very end of the line leaves an empty range, which from_chars reports as an
        // error.
        if (*first == '+') ++first;
        const auto [end, error] =
            std::from_chars(first, line.data() + line.size(), value, std::chars_format::general);
        // from_chars also accepts the spellings of infinity and NaN, hence the test for a finite
        // value.
        if (error != std::errc{} || !std::isfinite(value)) return false;
        at = static_cast<std::size_t>(end - line.data());
        // A number has to end at a blank or at the line's end: "50.5N" parses as 50.5 and stops at
        // the N, and the line is refused rather than half read.
        if (at < line.size() && !isBlank(line[at])) return false;
        numbers.push_back(value);
    }
}

// The distinct values of `values` (sorted here) and the regular spacing
// they lie on: false when they lie on none.
bool gridLines(std::vector<double> values, double &first, double &spacing, uint32_t &count) {
    // `values` is a copy, so sorting leaves the caller's node order alone. Only exactly equal
    // values merge; two slightly different spellings of one grid line stay apart and fail the
    // spacing test below.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    if (values.size() < 2 || values.size() > VerticalGrid::maxNodes) return false;
    first = values.front();
    // Taken over the whole span, the spacing hardly suffers from rounding. 50, 50.008333 and
    // 50.016667 give 0.0083335, and the middle value is 0.0000005 off its line where about
    // 0.0000083 is allowed. A gap shows up: 0, 1, 3 give 1.5, and 1 is too far from 1.5.
    spacing = (values.back() - values.front()) / static_cast<double>(values.size() - 1);
    if (!(spacing > 0.0)) return false;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (std::fabs(values[i] - (first + spacing * static_cast<double>(i))) >
            onLineTolerance * spacing)
            return false;
    count = static_cast<uint32_t>(values.size());
    return true;
}

}  // namespace

// Collects the nodes line by line, derives the grid lines from their coordinates, then puts each
// node in its cell, which is why the file may list them in any order. Empty text passes the loop
// and fails in gridLines(), which wants two distinct values.
ErrorCode readBkgText(std::string_view text, std::shared_ptr<const VerticalGrid> &grid,
                      std::string &problem) {
    try {
        std::vector<Node> nodes;
        std::vector<double> numbers;
        std::size_t lineNumber = 0;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            if (end == std::string_view::npos) end = text.size();
            const std::string_view line = text.substr(at, end - at);
            at = end + 1;
            ++lineNumber;
            if (!readNumbers(line, numbers)) {
                // Only lines with something other than numbers pass as a header. A line of numbers
                // alone goes on to the count below even before the first node: two numbers end the
                // read, three are taken as a node.
                if (nodes.empty()) continue;  // a header
                problem = "BKG text grid: line " + std::to_string(lineNumber) +
                          " holds no latitude, longitude and height anomaly";
                return ErrorCode::readError;
            }
            if (numbers.empty()) continue;
            if (numbers.size() != 3) {
                problem = "BKG text grid: line " + std::to_string(lineNumber) + " holds " +
                          std::to_string(numbers.size()) + " numbers, not latitude, longitude "
                          "and height anomaly";
                return ErrorCode::readError;
            }
            if (nodes.size() == VerticalGrid::maxNodes) {
                problem = "BKG text grid: more than " + std::to_string(VerticalGrid::maxNodes) +
                          " nodes";
                return ErrorCode::readError;
            }
            nodes.push_back({numbers[0], numbers[1], numbers[2]});
        }
        VerticalGrid::Contents c;
        std::vector<double> values(nodes.size());
        std::transform(nodes.begin(), nodes.end(), values.begin(), [](const Node &n) { return n.lat; });
        const bool latsRegular = gridLines(values, c.south, c.latSpacing, c.rows);
        std::transform(nodes.begin(), nodes.end(), values.begin(), [](const Node &n) { return n.lon; });
        // The longitudes are tried only when the latitudes fit, so the message below can tell from
        // latsRegular alone which of the two failed.
        const bool lonsRegular = latsRegular && gridLines(values, c.west, c.lonSpacing, c.columns);
        if (!latsRegular || !lonsRegular) {
            problem = "BKG text grid: the " + std::string(latsRegular ? "longitudes" : "latitudes") +
                      " of its " + std::to_string(nodes.size()) +
                      " nodes do not lie on regular grid lines (two at least)";
            return ErrorCode::readError;
        }
        // Compared before the cells are allocated, so their number cannot exceed the nodes really
        // read. Three latitudes and four longitudes need 12 nodes; 11 or 13 are refused.
        const uint64_t expected = uint64_t{c.rows} * c.columns;
        if (expected != nodes.size()) {
            problem = "BKG text grid: " + std::to_string(nodes.size()) + " nodes for a grid of " +
                      std::to_string(c.rows) + " x " + std::to_string(c.columns) +
                      ": nodes are missing or given twice";
            return ErrorCode::readError;
        }
        c.anomalies.assign(static_cast<std::size_t>(expected), std::nanf(""));
        std::vector<bool> given(static_cast<std::size_t>(expected), false);
        for (const Node &n : nodes) {
            // gridLines() has found each coordinate within a thousandth of a spacing of its line,
            // so rounding gives that line's number and the index stays inside the grid.
            const auto row = static_cast<std::size_t>(std::lround((n.lat - c.south) / c.latSpacing));
            const auto column = static_cast<std::size_t>(std::lround((n.lon - c.west) / c.lonSpacing));
            const std::size_t index = row * c.columns + column;
            // The count alone does not prove the grid whole: a 2 x 2 grid with one corner twice
            // and another absent also has four nodes. With the count right and no cell given
            // twice, no cell can be left out.
            if (given[index]) {
                problem = "BKG text grid: the node at " + std::to_string(n.lat) + ", " +
                          std::to_string(n.lon) + " is given twice";
                return ErrorCode::readError;
            }
            given[index] = true;
            // 999999 is exact in a double, so plain equality finds the marker; the comparison
            // comes before the value is narrowed to float.
            c.anomalies[index] = n.zeta == bkgtext::noValue ? std::nanf("") : static_cast<float>(n.zeta);
        }
        const ErrorCode made = VerticalGrid::make(std::move(c), grid, problem);
        if (made != ErrorCode::none) problem = "BKG text grid: " + problem;
        return made;
    } catch (const std::bad_alloc &) {
        problem = "BKG text grid: out of memory";
        return ErrorCode::outOfMemory;
    }
}

ErrorCode readBkgTextFile(const char *path, std::shared_ptr<const VerticalGrid> &grid,
                          std::string &problem) {
    ReadOnlyFile file;
    if (!file.open(path)) {
        problem = "no regular file to open";
        return ErrorCode::cannotOpenFile;
    }
    // Asked before the string for the whole file is allocated.
    if (static_cast<uint64_t>(file.size()) > bkgtext::largestFileBytes) {
        problem = "BKG text grid: " + std::to_string(file.size()) + " bytes, more than 1 GiB";
        return ErrorCode::readError;
    }
    try {
        std::string text(static_cast<std::size_t>(file.size()), '\0');
        if (file.readAt(0, text.data(), text.size()) != text.size()) {
            problem = "BKG text grid: the file cannot be read whole";
            return ErrorCode::readError;
        }
        return readBkgText(text, grid, problem);
    } catch (const std::bad_alloc &) {
        problem = "BKG text grid: out of memory";
        return ErrorCode::outOfMemory;
    }
}

}  // namespace tolvex
