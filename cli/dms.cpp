// SPDX-License-Identifier: MIT
#include "dms.h"

#include <cmath>
#include <cstdint>

#include "geodesy/rounding.h"
#include "number_text.h"

namespace tolvex::cli {

namespace {

// Turns angles between decimal degrees and two written forms, text with degree, minute and second
// signs and a packed number. Reading consumes a string view from the front, piece by piece, and
// whatever is left at the end makes the text malformed. Both writers go through splitAngle(),
// which rounds once and hands over whole numbers, so the digits they print cannot disagree about a
// carry. No state is kept between calls.
constexpr std::string_view degreeSign = "\xC2\xB0";   // °
constexpr std::string_view primeSign = "\xE2\x80\xB2";  // ′
constexpr std::string_view doublePrime = "\xE2\x80\xB3";  // ″

// Takes the prefix whole or leaves the text as it was, so alternatives can be chained with ||. A
// text shorter than the prefix simply compares unequal, since substr() clamps its length.
bool consume(std::string_view &text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// The number at the start of `text` up to the first character that cannot
// belong to it.
bool takeNumber(std::string_view &text, bool decimalComma, double &value) {
    std::size_t length = 0;
    while (length < text.size() &&
           ((text[length] >= '0' && text[length] <= '9') ||
            text[length] == (decimalComma ? ',' : '.')))
        ++length;
    // The text only moves on once the number has parsed, so a failure leaves it in place for the
    // caller to find.
    if (length == 0 || !parseNumber(text.substr(0, length), decimalComma, value)) return false;
    text.remove_prefix(length);
    return true;
}

void skipBlanks(std::string_view &text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

// The parts after rounding: minutes and seconds are below 60, and the sign is kept apart because
// zero degrees could not carry it.
struct SplitAngle {
    bool negative;
    uint64_t degrees, minutes, seconds, fraction;  // fraction: of a second, in units of 10^-decimals
};

// Rounds once, on the seconds, then splits; false when the value is too large
// (or not finite) for whole-number arithmetic.
bool splitAngle(double degrees, int secondDecimals, SplitAngle &angle) {
    if (secondDecimals < 0 || secondDecimals > maxSecondDecimals) return false;
    double scale = 1.0;
    for (int i = 0; i < secondDecimals; ++i) scale *= 10.0;
    // Counts in the smallest unit printed: 9.5 degrees with one decimal is 342000 tenths of a
    // second, which splits into 9, 30, 0 and fraction 0.
    const double units = std::round(std::fabs(degrees) * 3600.0 * scale);
    // Written as a negation so that NaN, for which every comparison is false, is refused too. The
    // cast below is undefined for values out of range.
    if (!(units < 9e18)) return false;
    auto total = static_cast<uint64_t>(units);
    const auto perSecond = static_cast<uint64_t>(scale);
    // An angle that rounds to zero loses its sign, so no "-0" is printed.
    angle.negative = degrees < 0.0 && total != 0;
    angle.fraction = total % perSecond;
    total /= perSecond;
    angle.seconds = total % 60;
    angle.minutes = total / 60 % 60;
    angle.degrees = total / 3600;
    return true;
}

void appendUnsigned(std::string &out, uint64_t value, int width) {
    const std::string digits = std::to_string(value);
    // The test also keeps the unsigned subtraction from wrapping when the value has more digits
    // than the width.
    if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
    out += digits;
}

// The letter for the side an angle is on, on the axis and in the case of
// the letter its input had: N/S for latitudes, E (or O)/W for longitudes.
char sideLetter(char inputLetter, bool negative) {
    const bool lower = inputLetter >= 'a' && inputLetter <= 'z';
    const char upper = lower ? static_cast<char>(inputLetter - 'a' + 'A') : inputLetter;
    char side;
    // The output side may differ from the input's: "w" with a positive angle gives "e", while "O"
    // stays "O" unless the angle is negative.
    if (upper == 'N' || upper == 'S') side = negative ? 'S' : 'N';
    else side = negative ? 'W' : (upper == 'O' ? 'O' : 'E');
    return lower ? static_cast<char>(side - 'A' + 'a') : side;
}

void appendFraction(std::string &out, const SplitAngle &angle, int secondDecimals,
                    bool decimalComma) {
    if (secondDecimals == 0) return;
    out += decimalComma ? ',' : '.';
    // The padding keeps the place value: 5 hundredths are written "05".
    appendUnsigned(out, angle.fraction, secondDecimals);
}

}  // namespace

bool looksLikeDmsText(std::string_view text) {
    for (const char c : text) {
        const bool plain = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' ||
                           c == ',' || c == 'e' || c == 'E';
        if (!plain) return true;
    }
    // No number ends in its exponent's letter: 9.5E is nine and a half
    // degrees east.
    return !text.empty() && (text.back() == 'E' || text.back() == 'e');
}

AngleStatus parseDmsText(std::string_view text, bool decimalComma, double &degrees,
                         char *hemisphere) {
    // Cleared first, so that a malformed text leaves 0 here.
    if (hemisphere) *hemisphere = 0;
    bool negative = false;
    if (consume(text, "-")) negative = true;
    else consume(text, "+");
    double parts[3] = {0.0, 0.0, 0.0};
    int count = 0;
    bool lastHadSign = true;
    while (count < 3) {
        skipBlanks(text);
        if (text.empty() || !takeNumber(text, decimalComma, parts[count])) break;
        ++count;
        skipBlanks(text);
        if (count == 1) {
            lastHadSign = consume(text, degreeSign) || consume(text, "d") || consume(text, "D");
        } else if (count == 2) {
            lastHadSign = consume(text, primeSign) || consume(text, "'");
        } else {
            lastHadSign = consume(text, doublePrime) || consume(text, "\"") || consume(text, "''");
        }
        // A part without its sign ends the numbers, so "9 18 55" is malformed: "18 55" remains.
        if (!lastHadSign) break;
    }
    // Only the last part may lack its sign (9°18'55.44 is still clear).
    if (count == 0) return AngleStatus::malformed;
    skipBlanks(text);
    char letter = 0;
    if (!text.empty() && text.size() == 1) {
        letter = text.front();
        if (letter == 'S' || letter == 's' || letter == 'W' || letter == 'w') {
            // A minus and a southern or western letter would both give the sign, so the pair is
            // refused.
            if (negative) return AngleStatus::malformed;
            negative = true;
            text.remove_prefix(1);
        } else if (letter == 'N' || letter == 'n' || letter == 'E' || letter == 'e' ||
                   letter == 'O' || letter == 'o') {
            text.remove_prefix(1);
        }
    }
    if (!text.empty()) return AngleStatus::malformed;
    // A fraction belongs on the last part only.
    for (int i = 0; i + 1 < count; ++i)
        if (parts[i] != std::floor(parts[i])) return AngleStatus::malformed;
    if (parts[1] >= 60.0 || parts[2] >= 60.0) return AngleStatus::minutesOrSecondsTooLarge;
    // For 9°18'55.44" this is 9 + (1080 + 55.44) / 3600 = 9.3154.
    const double value = parts[0] + (parts[1] * 60.0 + parts[2]) / 3600.0;
    degrees = negative ? -value : value;
    if (hemisphere) *hemisphere = letter;
    return AngleStatus::ok;
}

AngleStatus unpackDms(double packed, double &degrees) {
    const double minutes = truncation(packed / 100.0) - truncation(packed / 10000.0) * 100.0;
    const double seconds = truncation(packed) - truncation(packed / 100.0) * 100.0;
    // Only whole parts are compared, so 59.99 seconds pass.
    if (std::fabs(minutes) > 59.0 || std::fabs(seconds) > 59.0)
        return AngleStatus::minutesOrSecondsTooLarge;
    // 91855.44 gives 9 + (18 · 60 + 55.44) / 3600 = 9.3154. std::fmod() keeps the sign of its
    // first argument, so the parts of a negative number add up on the same side.
    degrees = truncation(packed / 10000.0) +
              (std::fmod(truncation(packed / 100.0), 100.0) * 60.0 + std::fmod(packed, 100.0)) /
                  3600.0;
    return AngleStatus::ok;
}

bool appendDmsText(std::string &out, double degrees, int secondDecimals, bool decimalComma,
                   char hemisphere) {
    SplitAngle angle;
    // Splitting comes before the first append, which leaves `out` untouched on failure.
    if (!splitAngle(degrees, secondDecimals, angle)) return false;
    if (angle.negative && hemisphere == 0) out += '-';
    appendUnsigned(out, angle.degrees, 1);
    out += degreeSign;
    appendUnsigned(out, angle.minutes, 2);
    out += '\'';
    appendUnsigned(out, angle.seconds, 2);
    appendFraction(out, angle, secondDecimals, decimalComma);
    out += '"';
    if (hemisphere != 0) out += sideLetter(hemisphere, angle.negative);
    return true;
}

bool appendPackedDms(std::string &out, double degrees, int secondDecimals, bool decimalComma) {
    SplitAngle angle;
    if (!splitAngle(degrees, secondDecimals, angle)) return false;
    if (angle.negative) out += '-';
    // Leading zero parts are dropped, and only parts after the first written are padded: 9.5
    // degrees give 93000, 0.5 give 3000 and 0.01 give 36.
    if (angle.degrees != 0) {
        appendUnsigned(out, angle.degrees, 1);
        appendUnsigned(out, angle.minutes, 2);
        appendUnsigned(out, angle.seconds, 2);
    } else if (angle.minutes != 0) {
        appendUnsigned(out, angle.minutes, 1);
        appendUnsigned(out, angle.seconds, 2);
    } else {
        appendUnsigned(out, angle.seconds, 1);
    }
    appendFraction(out, angle, secondDecimals, decimalComma);
    return true;
}

}  // namespace tolvex::cli
