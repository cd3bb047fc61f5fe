// SPDX-License-Identifier: MIT
#include "frame/error_text.h"

#include "frame/error_code.h"

namespace tolvex {

namespace {

// Windows-1252: \xE4 a-umlaut, \xF6 o-umlaut, \xFC u-umlaut, \xDF sharp s.
// The mix of German and English in code 2 is the text as published.
struct ErrorEntry {
    ErrorCode code;
    const char *text;
};

// Literals are split after \xF6 and \xDF where the next letter is a hex digit ("ffnet", "erhalb"),
// as the escape would otherwise swallow it. Code 103 has no row because errorText builds its text.
constexpr ErrorEntry errorTable[] = {
    {ErrorCode::none, "Kein Fehler"},
    {ErrorCode::eastingOutOfRange, "X-Koordinate zu klein oder zu gro\xDF"},
    {ErrorCode::northingOutOfRange, "Y-coordinate zu klein oder zu gro\xDF"},
    {ErrorCode::invalidCoordinates, "Ung\xFCltige Koordinaten"},
    {ErrorCode::stripTooFar, "Gew\xE4hltes Streifensystem weicht mehr als 3 Streifen ab"},
    {ErrorCode::invalidReferenceSystem, "Ung\xFCltiges geod\xE4tisches Bezugssystem"},
    {ErrorCode::invalidCoordinateSystem, "Ung\xFCltiges Koordinatensystem"},
    {ErrorCode::invalidMinutesSeconds, "Geographische Koordinate falsch (Min. oder Sek. >= 60)"},
    {ErrorCode::outOfMemory, "Memory-Problem"},
    {ErrorCode::cannotOpenFile, "Datei kann nicht ge\xF6" "ffnet werden, fehlt oder ist defekt"},
    {ErrorCode::readError, "Fehler beim Lesen aus einer Datei"},
    {ErrorCode::gridNotInitialised, "NTv2 Gitterdatei nicht initialisiert"},
    {ErrorCode::outsideGrid, "Koordinate au\xDF" "erhalb des Bereichs der NTv2 Gitterdatei"},
    {ErrorCode::gridMismatch, "NTv2 Gitterdatei passt nicht zu Bezugssystemen"},
};

constexpr const char *undefinedErrorText = "Nicht definierter Fehler";
constexpr const char *neededSizePrefix = "Allokierter Speicherplatz muss mindestens ";
constexpr const char *neededSizeSuffix = " Byte gro\xDF sein";
// Enough for the largest uint16_t, 65535.
constexpr int32_t neededSizeWidth = 5;

}  // namespace

// Builds the text for 103 from its parts and looks up the others by number. geterrorcode passes
// the last error and then resets it to 0, so 0 needs its own row.
TextBuffer errorText(uint16_t code, uint16_t neededSize) {
    TextBuffer text;
    if (code == static_cast<uint16_t>(ErrorCode::bufferNotWritable)) {
        TextBuffer padded;
        padded.fromNumber(neededSize, neededSizeWidth);
        text.assign(neededSizePrefix);
        // The prefix already ends in a blank, so the padding of a short number must go: 42 gives
        // "mindestens 42 Byte".
        text.append(TextBuffer::withoutLeadingBlanks(padded)).append(neededSizeSuffix);
        return text;
    }
    for (const ErrorEntry &entry : errorTable) {
        // Compared as numbers, so a code outside the enum, such as 7, is simply not found and
        // falls through to the undefined text.
        if (static_cast<uint16_t>(entry.code) == code) {
            text.assign(entry.text);
            return text;
        }
    }
    text.assign(undefinedErrorText);
    return text;
}

}  // namespace tolvex
