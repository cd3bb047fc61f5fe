// SPDX-License-Identifier: MIT
// The NTv2 grid-shift layout, as far as the reader uses it, and the
// little-endian readers that take its values out of a byte buffer.
//
// An NTv2 file is a sequence of 16-byte records: an 8-byte ASCII key, then an
// 8-byte value (a 32-bit integer in its first 4 bytes, or a double).  Node
// values are 32-bit floats.  Every number is little-endian whatever the
// machine; nothing in a buffer is assumed to be aligned.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace tolvex::ntv2 {

inline constexpr std::size_t recordSize = 16;
// The NTv2 standard's count of records in the overview header and in each
// sub-grid header; the reader takes fields up to the eleventh.
inline constexpr int32_t standardRecordCount = 11;
inline constexpr std::size_t headerSize = standardRecordCount * recordSize;

// Overview header, offsets from the start of the file.
inline constexpr std::size_t numOrecValue = 8;   // NUM_OREC: records in this header
inline constexpr std::size_t numSrecKey = 16;    // the key "NUM_SREC", the identification
inline constexpr std::size_t numSrecValue = 24;  // NUM_SREC: records per sub-grid header
inline constexpr std::size_t numFileValue = 40;  // NUM_FILE: number of sub-grids
inline constexpr std::size_t keySize = 8;
inline constexpr char numSrecKeyText[keySize + 1] = "NUM_SREC";

// The four ellipsoid axes, metres: records MAJOR_F, MINOR_F, MAJOR_T, MINOR_T
// from offset 112, read as one block; value offsets within that block.
inline constexpr std::size_t axesBlockStart = 112;
inline constexpr std::size_t axesBlockSize = 4 * recordSize;
inline constexpr std::size_t majorFValue = 8;
inline constexpr std::size_t minorFValue = 24;
inline constexpr std::size_t majorTValue = 40;
inline constexpr std::size_t minorTValue = 56;

// Sub-grid header, offsets from the sub-grid's start.  Its eleven records
// have fixed keys in a fixed order: a file whose keys are elsewhere is not
// laid out as the reader assumes.  Bounds and spacing are arc-seconds with
// longitudes positive WEST, so E_LONG is the smaller value.
inline constexpr const char *subGridKeys[standardRecordCount] = {
    "SUB_NAME", "PARENT", "CREATED", "UPDATED", "S_LAT", "N_LAT",
    "E_LONG",   "W_LONG", "LAT_INC", "LONG_INC", "GS_COUNT"};
inline constexpr std::size_t sLatValue = 72;
inline constexpr std::size_t nLatValue = 88;
inline constexpr std::size_t eLongValue = 104;
inline constexpr std::size_t wLongValue = 120;
inline constexpr std::size_t latIncValue = 136;
inline constexpr std::size_t longIncValue = 152;
inline constexpr std::size_t gsCountValue = 168;  // GS_COUNT: node records that follow

// Node record: latitude shift and longitude shift (arc-seconds, positive
// west) as floats; the two accuracies after them are not read.
inline constexpr std::size_t latShiftValue = 0;
inline constexpr std::size_t lonShiftValue = 4;

// No real grid shifts by more than a fraction of this (arc-seconds, about
// 28 degrees); a node beyond it, or not a number, is a damaged file.
inline constexpr float maxNodeShift = 1e5f;
// Node shifts summed over all sub-grids beyond this are read from the file.
inline constexpr int64_t maxNodesInMemory = 64000;
// The load reads the file in windows of this many bytes.  A multiple of the
// record size, so no record straddles two.
inline constexpr std::size_t blockSize = 65536;
// The sub-grid tables are walked with a 16-bit index.
inline constexpr int64_t maxSubGridCount = 65535;

inline uint32_t readUint32(const unsigned char *buffer, std::size_t offset) {
    const unsigned char *p = buffer + offset;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline int32_t readInt32(const unsigned char *buffer, std::size_t offset) {
    return std::bit_cast<int32_t>(readUint32(buffer, offset));
}

inline float readFloat(const unsigned char *buffer, std::size_t offset) {
    return std::bit_cast<float>(readUint32(buffer, offset));
}

inline double readDouble(const unsigned char *buffer, std::size_t offset) {
    const uint64_t low = readUint32(buffer, offset);
    const uint64_t high = readUint32(buffer, offset + 4);
    return std::bit_cast<double>(low | high << 32);
}

}  // namespace tolvex::ntv2
