// SPDX-License-Identifier: MIT
// The library's error numbers.  Each has one fixed German text (error_text.h);
// callers read it through geterrorcode().
#pragma once

#include <cstdint>

namespace tolvex {

enum class ErrorCode : uint16_t {
    none = 0,
    eastingOutOfRange = 1,
    northingOutOfRange = 2,  // kept for its text; nothing records it
    invalidCoordinates = 6,
    stripTooFar = 8,
    invalidReferenceSystem = 9,
    invalidCoordinateSystem = 12,
    invalidMinutesSeconds = 14,  // kept for its text; nothing records it
    outOfMemory = 18,
    cannotOpenFile = 19,
    readError = 20,
    gridNotInitialised = 23,
    outsideGrid = 24,
    gridMismatch = 25,
    bufferNotWritable = 103,
};

}  // namespace tolvex
