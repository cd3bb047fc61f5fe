// SPDX-License-Identifier: MIT
// The functions the page's worker calls.  Texts cross as UTF-8 in the
// module's memory; a returned text or array stays valid until the next call
// of the same function.
#include <emscripten.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/messages.h"
#include "engine/system_names.h"
#include "map_points.h"
#include "page_conversion.h"

using namespace tolvex;
using namespace tolvex::web;

namespace {

// The worker passes a command line as its arguments, each ended by a NUL.
std::vector<std::string> splitArguments(const char *block, int length) {
    std::vector<std::string> arguments;
    std::string current;
    for (int i = 0; i < length; ++i) {
        if (block[i] != '\0') {
            current += block[i];
        } else {
            arguments.push_back(std::move(current));
            current.clear();
        }
    }
    return arguments;
}

std::string jsonText(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string jsonNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

PageRun lastRun;
MapPoints lastMap;
std::string lastText;

}  // namespace

// The worker posts the bar's state to the page; it is called after every
// chunk, and the page redraws at its own pace.
EM_JS(void, reportProgress, (double bytesDone, double pointsDone), {
    if (Module.onProgress) Module.onProgress(bytesDone, pointsDone);
});

extern "C" {

// Runs the command line as the tool would on one thread; the messages go
// to the file /out/messages (the worker makes it a device).  Returns the
// tool's exit status.
EMSCRIPTEN_KEEPALIVE int tolvexConvert(const char *arguments, int length) {
    const PageRequest request = readRequest(splitArguments(arguments, length));
    lastRun = convertForPage(request, "/out/messages", [](uint64_t bytes, uint64_t points) {
        reportProgress(static_cast<double>(bytes), static_cast<double>(points));
    });
    return lastRun.status;
}
EMSCRIPTEN_KEEPALIVE double tolvexPoints() { return static_cast<double>(lastRun.points); }
EMSCRIPTEN_KEEPALIVE double tolvexFailed() { return static_cast<double>(lastRun.failed); }

// Places the first `limit` points of the command line's input for the
// map; returns how many are kept, or -1 when the columns were never found.
EMSCRIPTEN_KEEPALIVE int tolvexMap(const char *arguments, int length, int limit) {
    lastMap = MapPoints{};
    lastMap.limit = static_cast<std::size_t>(limit);
    const PageRequest request = readRequest(splitArguments(arguments, length));
    const bool complete = mapPoints(request, lastMap);
    return complete ? static_cast<int>(lastMap.longitudes.size()) : -1;
}
// All point lines with a place, also those beyond the limit.
EMSCRIPTEN_KEEPALIVE double tolvexMapPlaced() { return static_cast<double>(lastMap.placed); }
EMSCRIPTEN_KEEPALIVE const float *tolvexMapLongitudes() { return lastMap.longitudes.data(); }
EMSCRIPTEN_KEEPALIVE const float *tolvexMapLatitudes() { return lastMap.latitudes.data(); }
EMSCRIPTEN_KEEPALIVE const uint32_t *tolvexMapLines() { return lastMap.lineNumbers.data(); }
EMSCRIPTEN_KEEPALIVE const double *tolvexMapOffsets() { return lastMap.lineOffsets.data(); }
EMSCRIPTEN_KEEPALIVE double tolvexMapUnplaced() { return static_cast<double>(lastMap.unplaced); }
// Frees the map's arrays once the page has its copy.
EMSCRIPTEN_KEEPALIVE void tolvexMapRelease() { lastMap = MapPoints{}; }

// The shared table of systems, as JSON: [{name, epsg, description,
// geographic, kind, datum, strip, stripInEasting}, ...].  kind is "gk",
// "utm" or "geographic", strip the strip or zone (0 natural), from which
// the page writes the systems' names and explanations in its languages
// (description is the tool's English line).
EMSCRIPTEN_KEEPALIVE const char *tolvexSystems() {
    lastText = "[";
    for (const NamedSystem &entry : namedSystems()) {
        const CoordinateSystem &system = entry.system;
        const char *kind = system.coordSys == 2 ? "gk" : system.coordSys == 3 ? "utm" : "geographic";
        const char *datum = system.refSys == 162 ? "DHDN90" : system.refSys == 10 ? "WGS84" : "ETRS89";
        if (lastText.size() > 1) lastText += ",";
        lastText += "{\"name\":" + jsonText(entry.name) + ",\"epsg\":" + jsonText(entry.epsgCodes) +
                    ",\"description\":" + jsonText(entry.description) +
                    ",\"geographic\":" + (isGeographic(system) ? "true" : "false") +
                    ",\"kind\":" + jsonText(kind) + ",\"datum\":" + jsonText(datum) +
                    ",\"strip\":" + std::to_string(system.strip) +
                    ",\"stripInEasting\":" + (system.noStrip ? "false" : "true") + "}";
    }
    lastText += "]";
    return lastText.c_str();
}

// The grid file at `path`, as JSON: {"error": {"en": text, "de": text}}
// when it cannot be loaded, else {"extents": [[west, east, south, north],
// ...]} in degrees, one per sub-grid.
EMSCRIPTEN_KEEPALIVE const char *tolvexGrid(const char *path) {
    std::shared_ptr<const Grid> grid;
    if (const ErrorCode error = checkGrid(path, &grid); error != ErrorCode::none) {
        const auto code = static_cast<uint16_t>(error);
        lastText = "{\"error\":{\"en\":" + jsonText(errorMessage(code, MessageLanguage::english)) +
                   ",\"de\":" + jsonText(errorMessage(code, MessageLanguage::german)) + "}}";
        return lastText.c_str();
    }
    lastText = "{\"extents\":[";
    for (uint32_t i = 0; i < grid->subGridCount(); ++i) {
        const Grid::Extent extent = grid->subGridExtent(i);
        if (i != 0) lastText += ",";
        lastText += "[" + jsonNumber(extent.west) + "," + jsonNumber(extent.east) + "," +
                    jsonNumber(extent.south) + "," + jsonNumber(extent.north) + "]";
    }
    lastText += "]}";
    return lastText.c_str();
}

// The quasigeoid file at `path`, as JSON: {"error": {"code": number,
// "problem": text}} when it cannot be loaded (the page words the code in
// its languages, the reader's problem is English as the tool's), else
// {"extent": [west, east, south, north]} in degrees.
EMSCRIPTEN_KEEPALIVE const char *tolvexGeoid(const char *path) {
    std::shared_ptr<const VerticalGrid> quasigeoid;
    std::string problem;
    if (const ErrorCode error = checkQuasigeoid(path, &quasigeoid, &problem);
        error != ErrorCode::none) {
        lastText = "{\"error\":{\"code\":" + std::to_string(static_cast<int>(error)) +
                   ",\"problem\":" + jsonText(problem) + "}}";
        return lastText.c_str();
    }
    lastText = "{\"extent\":[" + jsonNumber(quasigeoid->west()) + "," +
               jsonNumber(quasigeoid->east()) + "," + jsonNumber(quasigeoid->south()) + "," +
               jsonNumber(quasigeoid->north()) + "]}";
    return lastText.c_str();
}

}  // extern "C"
