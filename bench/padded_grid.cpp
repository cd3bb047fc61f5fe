// SPDX-License-Identifier: MIT
#include "padded_grid.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace tolvex::bench {

namespace {

// NTv2 layout: 16-byte records of an 8-byte key and an 8-byte value, eleven
// records in the overview header and in each sub-grid header, node records
// of four floats (latitude shift, longitude shift, two accuracies).
constexpr std::size_t recordSize = 16;
constexpr std::size_t headerRecords = 11;
constexpr std::size_t headerSize = headerRecords * recordSize;
// NUM_FILE is the third overview record: 2 * 16 bytes before it, plus its 8-byte key, gives 40.
constexpr std::size_t numFileValue = 40;
// GS_COUNT is the eleventh and last record of the header: 10 * 16 + 8.
constexpr std::size_t gsCountValue = 168;  // within a sub-grid header

// 243 x 243 nodes: with BeTA2007's 5208 nodes, 64257 in all.
constexpr int32_t paddingNodesPerSide = 243;
// Arc-seconds, longitudes positive west: 80 to 55.8 degrees south, 0 to
// 24.2 degrees west, every 0.1 degree.
constexpr double paddingSouth = -288000.0;
constexpr double paddingEast = 0.0;
constexpr double paddingSpacing = 360.0;

// Builds the value from its highest byte down, so little-endian files read alike on any host. The
// caller makes sure that four bytes exist at `offset`.
int32_t readInt32(const std::vector<unsigned char> &bytes, std::size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | bytes[offset + static_cast<std::size_t>(i)];
    return static_cast<int32_t>(value);
}

void writeInt32(std::vector<unsigned char> &bytes, std::size_t offset, int32_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<unsigned char>(bits >> (8 * i));
}

// Blanks fill a short key. `key` may have at most eight characters, since all of them are copied
// without a length check.
void appendRecord(std::vector<unsigned char> &bytes, const char *key, const unsigned char value[8]) {
    unsigned char record[recordSize];
    std::memset(record, ' ', 8);
    std::memcpy(record, key, std::strlen(key));
    std::memcpy(record + 8, value, 8);
    bytes.insert(bytes.end(), record, record + recordSize);
}

// Shifting the copied bits puts the low byte first whatever the host's byte order.
void appendDouble(std::vector<unsigned char> &bytes, const char *key, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    unsigned char raw[8];
    for (std::size_t i = 0; i < 8; ++i) raw[i] = static_cast<unsigned char>(bits >> (8 * i));
    appendRecord(bytes, key, raw);
}

// Takes at most eight characters; an empty text becomes eight blanks.
void appendText(std::vector<unsigned char> &bytes, const char *key, const char *text) {
    unsigned char raw[8];
    std::memset(raw, ' ', 8);
    std::memcpy(raw, text, std::strlen(text));
    appendRecord(bytes, key, raw);
}

// The integer takes the first four value bytes and the rest stay zero: 59049 (0xE6A9) is stored as
// A9 E6 00 00 and four zeros.
void appendInt32(std::vector<unsigned char> &bytes, const char *key, int32_t value) {
    unsigned char raw[8] = {};
    for (std::size_t i = 0; i < 4; ++i)
        raw[i] = static_cast<unsigned char>(static_cast<uint32_t>(value) >> (8 * i));
    appendRecord(bytes, key, raw);
}

void appendPaddingSubGrid(std::vector<unsigned char> &bytes) {
    // 243 nodes span 242 intervals: 242 * 360 = 87120 arc-seconds, which puts the north edge at
    // -200880, or 55.8 degrees south.
    const double extent = (paddingNodesPerSide - 1) * paddingSpacing;
    appendText(bytes, "SUB_NAME", "PADDING");
    appendText(bytes, "PARENT", "NONE");
    appendText(bytes, "CREATED", "");
    appendText(bytes, "UPDATED", "");
    appendDouble(bytes, "S_LAT", paddingSouth);
    appendDouble(bytes, "N_LAT", paddingSouth + extent);
    appendDouble(bytes, "E_LONG", paddingEast);
    appendDouble(bytes, "W_LONG", paddingEast + extent);
    appendDouble(bytes, "LAT_INC", paddingSpacing);
    appendDouble(bytes, "LONG_INC", paddingSpacing);
    appendInt32(bytes, "GS_COUNT", paddingNodesPerSide * paddingNodesPerSide);
    // Zero bytes are the float 0.0, so the added 59049 * 16 = 944784 bytes are nodes without any
    // shift.
    bytes.resize(bytes.size() + std::size_t{paddingNodesPerSide * paddingNodesPerSide} * recordSize, 0);
}

}  // namespace

void writePaddedGrid(const std::string &beta2007Path, const std::string &paddedPath) {
    std::ifstream in(beta2007Path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open the grid " + beta2007Path);
    const std::vector<unsigned char> original{std::istreambuf_iterator<char>(in), {}};
    // Both headers take 352 bytes; the two counts read below lie within them, the second at 176 +
    // 168 = 344.
    if (original.size() < 2 * headerSize)
        throw std::runtime_error("cannot read the grid " + beta2007Path);
    // A big-endian file stops here too, because its 1 reads as 16777216.
    if (readInt32(original, numFileValue) != 1)
        throw std::runtime_error(beta2007Path + " does not hold exactly one sub-grid");
    // For 5208 nodes this is 176 + 5208 * 16 = 83504 bytes.
    const std::size_t subGridSize =
        headerSize + static_cast<std::size_t>(readInt32(original, headerSize + gsCountValue)) * recordSize;
    // Keeps the copy of the sub-grid below from running past the end of `original`.
    if (headerSize + subGridSize > original.size())
        throw std::runtime_error(beta2007Path + " is shorter than its sub-grid");

    // The overview header is kept byte for byte except for the sub-grid count, which must match
    // the two sub-grids that follow.
    std::vector<unsigned char> padded(original.begin(), original.begin() + headerSize);
    writeInt32(padded, numFileValue, 2);
    appendPaddingSubGrid(padded);
    // Copies header and nodes unchanged, so the shifts keep their exact bits. Whatever follows the
    // sub-grid in the original is left out, hence the END record written next.
    padded.insert(padded.end(), original.begin() + headerSize,
                  original.begin() + static_cast<std::ptrdiff_t>(headerSize + subGridSize));
    appendText(padded, "END", "");

    std::ofstream out(paddedPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(padded.data()), static_cast<std::streamsize>(padded.size()));
    // Flushing here brings a late write error to light while it can still be thrown; the stream's
    // destructor would not report it. A failed open or write also ends up here.
    if (!out.flush()) throw std::runtime_error("cannot write " + paddedPath);
}

// The process id keeps programs running at once apart. Within one process, copies alive together
// need different owners, or they would share a directory and the first one destroyed would remove
// it.
PaddedGridCopy::PaddedGridCopy(const std::string &beta2007Path, const std::string &owner)
    : directory_(std::filesystem::temp_directory_path() /
                 (owner + "-" + std::to_string(getpid()))) {
    std::filesystem::create_directory(directory_);
    path_ = (directory_ / "padded.gsb").string();
    try {
        writePaddedGrid(beta2007Path, path_);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the directory has to be
        // removed here.
        std::filesystem::remove_all(directory_);
        throw;
    }
}

PaddedGridCopy::~PaddedGridCopy() {
    // With an error code a failed removal is ignored instead of throwing, which in a destructor
    // would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

}  // namespace tolvex::bench
