// SPDX-License-Identifier: MIT
// The tool's own messages about lines, in English and German (UTF-8).  The
// library's reasons for a failed point come from engine/messages.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/messages.h"

namespace tolvex::cli {

// `column` counts from 1.  `text` is shortened for the message.
std::string notANumberText(MessageLanguage language, std::size_t column, std::string_view text);
std::string minutesOrSecondsText(MessageLanguage language, std::size_t column);
std::string missingColumnText(MessageLanguage language, std::size_t present, std::size_t xColumn,
                              std::size_t yColumn);
std::string noCoordinatesText(MessageLanguage language);
// Appended to the reason of a first point that converts with its columns
// swapped: names the option that swaps them.
std::string swappedColumnsText(MessageLanguage language, std::size_t xColumn,
                               std::size_t yColumn);

// Said of the first failed point of a file whose easting lacks the strip
// (zone) number that the source system's eastings carry: the systems of
// eastings without it.
std::string stripNumberMissingText(MessageLanguage language, bool utm);

// A point whose height has no anomaly to go through: heights are converted
// on ETRS89 alone, where no grid shifts, so that the engine's outsideGrid
// (24) means outside the quasigeoid, or in a cell of it without values.
std::string outsideQuasigeoidText(MessageLanguage language);
// A GIS geometry without Z where the conversion changes heights.
std::string noHeightsText(MessageLanguage language);
// A line whose hemisphere letters put both values on one axis (N 51 N 9).
std::string sameAxisLettersText(MessageLanguage language, bool latitudes);
// How a file's lines are read, said once: "read as: separator ';', decimal
// comma, header in line 1, columns 2,3 (by the header's names)", with the
// heights' column third when heights are converted ("columns 2,3,4").
// `columns` count from 1 (`zColumn` 0: none); `why` says what chose them.
enum class ColumnsChosenBy { numbers, headerNames, hemisphereLetters };
std::string readingText(MessageLanguage language, char delimiter, bool decimalComma,
                        uint64_t headerLine, std::size_t xColumn, std::size_t yColumn,
                        ColumnsChosenBy why, std::size_t zColumn = 0);
// A result that the output's form cannot hold (an angle beyond what DMS
// can be written for).
std::string unwritableText(MessageLanguage language);
std::string summaryText(MessageLanguage language, uint64_t failed, uint64_t points);
// The points each grid shifted: "points per grid: NAME COUNT, ...".
std::string gridSummaryText(MessageLanguage language, const std::vector<std::string> &names,
                            const std::vector<uint64_t> &points);

}  // namespace tolvex::cli
