// SPDX-License-Identifier: MIT
// Converting the lines of a chunk: find the two coordinate fields of each
// line, transform all points of the chunk in one call of the engine, and
// write the lines again with only those fields replaced.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "byte_buffer.h"
#include "dms.h"
#include "engine/coordinate_system.h"
#include "engine/messages.h"
#include "engine/transformer.h"
#include "fields.h"
#include "fitting/fitted_transformation.h"

namespace tolvex::cli {

enum class AngleOutput { decimal, dmsText, packed };

struct ConversionSettings {
    CoordinateSystem source, target;
    // Numbers in and out use a decimal comma (--decimal-comma); otherwise
    // each file's layout says whether they do.
    bool decimalComma = false;
    bool packedDms = false;     // geographic input numbers are packed D·10000 + M·100 + S
    AngleOutput angleOutput = AngleOutput::decimal;
    int metreDecimals = 4, degreeDecimals = 9, secondDecimals = 5;
    MessageLanguage language = MessageLanguage::english;
    // One name per grid of the chain, in its order, for the grid column
    // and the count of points per grid.
    std::vector<std::string> gridNames;
    // Each point's line gets one more field: the name of the grid that
    // shifted it, * when it failed, - when it needed no grid; the header,
    // "grid".
    bool gridColumn = false;
    // Each point's line gets two more, after the grid's: the meridian
    // convergence (degrees, the bearing of grid north clockwise from true
    // north) and the point scale factor of the target's exact projection,
    // * and * when it failed; the header, "convergence" and "scale".
    bool factors = false;
    int factorDecimals = 9;
    // A fitted local transformation (--fit) in place of the engine's
    // between source and target, which are then plain coordinates of no
    // strip; and whether it distributes its identical points' residuals.
    // A point of the fit is one inside its area (fitted_transformation.h).
    std::shared_ptr<const fitting::FittedTransformation> fit;
    fitting::Distribution distribution;
    // The quasigeoid, when the heights are converted.
    std::shared_ptr<const VerticalGrid> quasigeoid;
};

// Where the coordinates stand in the lines of one file.
struct Layout {
    bool known = false;  // false until a data line showed two coordinate columns
    char delimiter = blankRuns;
    bool decimalComma = false;             // numbers in and out
    std::size_t xColumn = 0, yColumn = 1;  // from 0, never the same
    // The heights' column, from 0, when heights are converted, else noColumn.
    static constexpr std::size_t noColumn = static_cast<std::size_t>(-1);
    std::size_t zColumn = noColumn;
    uint64_t headerLine = 0;               // the header's line number, 0 for none
    // The line that showed the columns.  Lines before it had none, whether
    // or not they share a chunk with it: so the output does not depend on
    // where the chunks end.
    uint64_t firstLine = 0;
    // Whether that line's point fails as it stands and converts with the
    // two columns swapped (a file with northing first): its message then
    // names the option that swaps them.
    bool swappedConverts = false;
    // Whether that line's easting, of a source whose eastings carry their
    // strip or zone number, is below a million (it carries none): its
    // message then names the systems for eastings without it, and no swap.
    bool stripNumberMissing = false;
};

// One coordinate value of the source side: a number in metres, or for a
// geographic source decimal degrees, DMS text or (packedDms) a packed number.
// `hemisphere`, when given, receives the hemisphere letter the text carried,
// or 0.
AngleStatus parseCoordinate(std::string_view text, const ConversionSettings &settings,
                            double &value, char *hemisphere = nullptr);

// What the hemisphere letters of a pair of values say (letters as
// parseCoordinate() gives them, 0 for none): N or S makes a value the
// latitude, E, O or W the longitude, whichever column it stands in.
enum class LetterOrder {
    asPlaced,        // longitude first, or no letter that says otherwise
    swapped,         // latitude first
    bothLatitudes,   // no point: N or S on both
    bothLongitudes,  // E, O or W on both
};
LetterOrder letterOrder(char first, char second);

struct Diagnostic {
    uint64_t line;
    std::string reason;
};

struct ChunkResult {
    ByteBuffer output;
    std::vector<Diagnostic> diagnostics;
    uint64_t points = 0, failed = 0;
    // Converted points per grid, counted when the chain has several grids
    // or the grid column is asked for; else empty.
    std::vector<uint64_t> pointsByGrid;
    // Output bytes before the first line that failed (all of them when none
    // did), for a run that stops there.
    std::size_t outputBeforeFailure = 0;
};

// One per worker thread: it owns a Transformer and its scratch arrays.
class ChunkConverter {
public:
    ChunkConverter(const ConversionSettings &settings, std::shared_ptr<const GridChain> grids);

    // `input` holds whole lines, each ending in '\n' except perhaps the last
    // line of a file; `firstLine` is the number of its first line.
    void convert(std::string_view input, const Layout &layout, uint64_t firstLine,
                 ChunkResult &result);

private:
    enum class LineKind : uint8_t { passThrough, point, malformed, missingColumns };
    struct LineRecord {
        std::size_t begin, end;  // the whole line with its end, in the chunk
        Field x, y;              // line-relative, for points and malformed lines
        Field z;                 // the height's, when heights are converted
        LineKind kind;
        char xHemisphere, yHemisphere;  // the letters the input had, or 0
    };

    // Writes one result at `out` (room for the longest value) and returns
    // the end, or null when it cannot be written in the output's form.
    char *writeValue(char *out, double value, char hemisphere);
    // Writes the three fields of a point with a height, in the order they
    // stand in the line, or * for each where it failed; null when a value
    // cannot be written.
    char *writeWithHeight(char *out, std::string_view line, const LineRecord &record,
                          bool transformed, std::size_t point, bool comma);
    // Writes the grid field of a line, its separator first, at `out`.
    char *writeGridField(char *out, char delimiter, std::string_view name);
    // The factors of the chunk's points, once transformed.
    void computeFactors();
    // The appended fields' names of a header line, and the fields of a line
    // without a point, each with its separator.
    char *writeAppendedNames(char *out, char delimiter);
    char *writeAppendedFailure(char *out, char delimiter);
    // Writes the factors' two fields of point `point`, each with its
    // separator, or * and * where it failed.
    char *writeFactorFields(char *out, char delimiter, bool transformed, std::size_t point,
                            bool comma);

    ConversionSettings settings_;
    bool targetGeographic_;
    // Plain numbers in (metres), or out (metres or decimal degrees, with
    // these decimals): the common case, taken without the general forms.
    bool sourcePlain_, targetPlain_;
    int plainDecimals_;
    Transformer transformer_;
    std::vector<LineRecord> lines_;
    std::vector<double> xs_, ys_, zs_;
    std::vector<Field> heightFields_;  // a line's fields up to its height
    std::vector<uint16_t> status_;
    bool countGrids_;
    std::vector<int16_t> gridUsed_;  // per point, when countGrids_
    std::vector<double> convergence_, scale_;  // per point, with factors
    std::string scratch_;  // one angle's text
};

}  // namespace tolvex::cli
