// SPDX-License-Identifier: MIT
#include "engine/messages.h"

#include "frame/error_code.h"
#include "frame/error_text.h"

namespace tolvex {

namespace {

// Turns an error code into a message in either language: German text comes from errorText() and is
// re-encoded as UTF-8, English from a linear search of the table below. A code without an English
// entry still gets a text, which carries its number.
struct EnglishEntry {
    ErrorCode code;
    const char *text;
};

constexpr EnglishEntry englishTable[] = {
    {ErrorCode::none, "no error"},
    {ErrorCode::eastingOutOfRange, "easting too small or too large"},
    {ErrorCode::northingOutOfRange, "northing too small or too large"},
    {ErrorCode::invalidCoordinates, "invalid coordinates"},
    {ErrorCode::stripTooFar, "requested strip is more than 3 strips from the natural one"},
    {ErrorCode::invalidReferenceSystem, "invalid reference system"},
    {ErrorCode::invalidCoordinateSystem, "invalid coordinate system"},
    {ErrorCode::invalidMinutesSeconds, "minutes or seconds of a geographic coordinate >= 60"},
    {ErrorCode::outOfMemory, "out of memory"},
    {ErrorCode::cannotOpenFile, "grid file cannot be opened, is missing or defective"},
    {ErrorCode::readError, "error reading the grid file"},
    {ErrorCode::gridNotInitialised, "no NTv2 grid loaded"},
    {ErrorCode::outsideGrid, "coordinate outside the NTv2 grid"},
    {ErrorCode::gridMismatch, "the NTv2 grid does not fit the reference systems"},
};

// Windows-1252 to UTF-8: the German texts use only Latin-1 letters, which
// are the same code points in both.
std::string utf8FromWindows1252(const char *text) {
    std::string out;
    for (const char *p = text; *p != '\0'; ++p) {
        // Where char is signed, 0xE4 would be negative and pass the ASCII test below, so the byte
        // is read as unsigned.
        const auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else {
            // Two bytes cover 0x80 to 0xFF: 0xE4 becomes 0xC3 0xA4.
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

}  // namespace

std::string errorMessage(uint16_t code, MessageLanguage language) {
    // The object errorText() returns lives until this statement ends, by which time the text has
    // been copied.
    if (language == MessageLanguage::german) return utf8FromWindows1252(errorText(code, 0).text());
    for (const EnglishEntry &entry : englishTable) {
        if (static_cast<uint16_t>(entry.code) == code) return entry.text;
    }
    // Code 103, for one, has no entry and gives "undefined error 103".
    return "undefined error " + std::to_string(code);
}

}  // namespace tolvex
