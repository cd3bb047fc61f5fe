// SPDX-License-Identifier: MIT
// libFuzzer target of the tool's text path: the fuzzed bytes become a file
// of lines, converted three times, on one thread in chunks of a single
// byte, on three threads in chunks of 61 bytes, and as the tool runs by
// default.  The three outputs and their messages must be the same byte for
// byte, and no run may crash, hang or exhaust the memory.
//
// Input: two bytes of options, then the file's bytes.
//   byte 0, bits 0-1  the pair of systems (see `pairs`)
//           bit 2     --decimal-comma
//           bit 3     --header
//           bits 4-5  output of angles: decimal, --dms, --packed
//           bit 6     --strict
//           bit 7     German messages
//   byte 1, bits 0-2  the columns asked for (see `columnRequests`)
//           bits 3-7  --precision (0 to 17), or 31 for the defaults
// The seed corpus (make_line_seeds) holds the hostile lines that an audit
// of the tool found faults with.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/grid.h"
#include "engine/grid_chain.h"
#include "engine/system_names.h"
#include "run.h"

namespace {

using namespace tolvex;
using namespace tolvex::cli;

const char *const pairs[4][2] = {
    {"gk", "utm"}, {"etrs89", "dhdn"}, {"wgs84", "utm32"}, {"dhdn", "gk3"}};

struct ColumnRequest {
    std::vector<ColumnName> columns;
    bool needsHeader;
};

const ColumnRequest &columnRequest(unsigned index) {
    static const ColumnRequest requests[] = {
        {{}, false},
        {{{2, ""}, {3, ""}}, false},
        {{{3, ""}, {1, ""}}, false},
        {{{0, "x"}, {0, "y"}}, true},
        {{{1, ""}, {0, "x"}}, true},
        {{{0, "Rechtswert"}, {0, "Hochwert"}}, true},
        {{{151, ""}, {152, ""}}, false},
        {{}, false},
    };
    return requests[index % 8];
}

std::string scratchPath(const char *name) {
    // In $TMPDIR, which scripts/fuzz points at a directory it removes afterwards.
    const char *directory = std::getenv("TMPDIR");
    return std::string(directory != nullptr ? directory : "/tmp") + "/tolvex-lines-" +
           std::to_string(getpid()) + "-" + name;
}

std::string readAll(const std::string &path) {
    std::string text;
    if (std::FILE *file = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, got);
        std::fclose(file);
    }
    return text;
}

std::shared_ptr<const GridChain> theGrid() {
    static const std::shared_ptr<const GridChain> grid = [] {
        std::shared_ptr<const Grid> loaded;
        if (Grid::load("/usr/share/proj/BETA2007.gsb", loaded) != ErrorCode::none) {
            std::fprintf(stderr, "the BeTA2007 grid (Debian package proj-data) is needed\n");
            std::abort();
        }
        return std::make_shared<const GridChain>(std::vector{loaded});
    }();
    return grid;
}

struct Outcome {
    std::string output, messages;
    RunResult result;
};

Outcome convertOnce(const std::string &inputPath, RunSettings settings, unsigned threads,
                    std::size_t chunkBytes) {
    const std::string outputPath = scratchPath("out.txt");
    const std::string messagePath = scratchPath("messages.txt");
    const int messages = ::open(messagePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (messages < 0) std::abort();
    ::unlink(outputPath.c_str());
    settings.threads = threads;
    settings.chunkBytes = chunkBytes;
    settings.messageFd = messages;
    Outcome outcome;
    outcome.result = runConversion({{"in.txt", inputPath, 0}}, outputPath, settings, theGrid());
    ::close(messages);
    outcome.output = readAll(outputPath);
    outcome.messages = readAll(messagePath);
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size < 2) return 0;
    const uint8_t flags = data[0], more = data[1];
    RunSettings settings;
    settings.conversion.source = findSystem(pairs[flags & 3][0])->system;
    settings.conversion.target = findSystem(pairs[flags & 3][1])->system;
    settings.conversion.decimalComma = (flags & 4) != 0;
    settings.layout.header = (flags & 8) != 0;
    const unsigned angles = (flags >> 4) & 3;
    settings.conversion.angleOutput = angles == 1   ? AngleOutput::dmsText
                                      : angles == 2 ? AngleOutput::packed
                                                    : AngleOutput::decimal;
    settings.conversion.packedDms = angles == 2;
    settings.strict = (flags & 64) != 0;
    settings.conversion.language = flags & 128 ? MessageLanguage::german : MessageLanguage::english;
    const ColumnRequest &request = columnRequest(more & 7);
    if (request.needsHeader && !settings.layout.header) return 0;  // refused by the options
    settings.layout.columns = request.columns;
    const unsigned precision = more >> 3;
    if (precision <= 17) {
        const bool angleText = isGeographic(settings.conversion.target) &&
                               settings.conversion.angleOutput != AngleOutput::decimal;
        if (angleText && precision > static_cast<unsigned>(maxSecondDecimals)) return 0;
        const int decimals = static_cast<int>(precision);
        settings.conversion.metreDecimals = settings.conversion.degreeDecimals = decimals;
        settings.conversion.secondDecimals = decimals;
    }

    const std::string inputPath = scratchPath("in.txt");
    if (std::FILE *file = std::fopen(inputPath.c_str(), "wb")) {
        if (std::fwrite(data + 2, 1, size - 2, file) != size - 2) std::abort();
        std::fclose(file);
    } else {
        std::abort();
    }

    const Outcome single = convertOnce(inputPath, settings, 1, 1);
    const Outcome three = convertOnce(inputPath, settings, 3, 61);
    const Outcome usual = convertOnce(inputPath, settings, 2, 0);
    for (const Outcome *other : {&three, &usual}) {
        // The counts make the summary of a run that did not stop.
        const bool countsDiffer = single.result.status == 0 &&
                                  (other->result.points != single.result.points ||
                                   other->result.failed != single.result.failed);
        if (other->output != single.output || other->messages != single.messages ||
            other->result.status != single.result.status || countsDiffer) {
            std::fprintf(stderr, "the output depends on threads and chunks:\n--- one thread, "
                                 "one-byte chunks\n%s%s--- other\n%s%s",
                         single.output.c_str(), single.messages.c_str(), other->output.c_str(),
                         other->messages.c_str());
            std::abort();
        }
    }
    return 0;
}
