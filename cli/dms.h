// SPDX-License-Identifier: MIT
// Degrees, minutes and seconds: the text form (9°18'55.44") and the packed
// number D·10000 + M·100 + S, in and out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvex::cli {

enum class AngleStatus { ok, malformed, minutesOrSecondsTooLarge };

// Whether `text` is meant as degree-minute-second text rather than a plain
// number: it holds a character no plain number has.
bool looksLikeDmsText(std::string_view text);

// Parses D°M'S" (also "d" for the degree sign, ′ and ″, '' for seconds,
// a sign in front or a hemisphere letter N, E (or O), S, W behind; minutes
// and seconds may be left out from the right).  Minutes or seconds of 60 or
// more give minutesOrSecondsTooLarge.  `hemisphere`, when given, receives
// the letter as written, or 0 for none.
AngleStatus parseDmsText(std::string_view text, bool decimalComma, double &degrees,
                         char *hemisphere = nullptr);

// Packed notation to decimal degrees: sign · (D·10000 + M·100 + S), the
// sign on the whole.  Whole minutes or seconds above 59 are refused.
AngleStatus unpackDms(double packed, double &degrees);

// The most decimals of a second written: any angle up to 250 degrees then
// fits the 64-bit integers it is split in.
constexpr int maxSecondDecimals = 13;
// The most bytes the text or packed form of such an angle takes.
constexpr std::size_t maxAngleTextLength = 64;

// Appends `degrees` as D°M'S.SS" (`secondDecimals` digits, at most
// maxSecondDecimals) or packed (DMMSS.SS), rounded once on the seconds so
// that 59.9999 seconds never print as 60.  False, with nothing appended,
// for an angle that cannot be written so (not finite, or too large).
// With `hemisphere`, a letter as parseDmsText() read it, the text carries a
// letter of the same axis and case for its own side (9°18'59.4"E,
// 0°30'00.0"W) instead of a sign.
bool appendDmsText(std::string &out, double degrees, int secondDecimals, bool decimalComma,
                   char hemisphere = 0);
bool appendPackedDms(std::string &out, double degrees, int secondDecimals, bool decimalComma);

}  // namespace tolvex::cli
