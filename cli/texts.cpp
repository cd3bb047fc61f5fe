// SPDX-License-Identifier: MIT
#include "texts.h"

#include "fields.h"

namespace tolvex::cli {

namespace {

bool german(MessageLanguage language) { return language == MessageLanguage::german; }

// A field is quoted in a message as it came, but never more than 40 bytes of
// it: a line may be a megabyte long.
std::string quoted(std::string_view text) {
    constexpr std::size_t shown = 40;
    std::string out = "\"";
    out.append(text.substr(0, shown));
    if (text.size() > shown) out += "...";
    out += '"';
    return out;
}

std::string number(uint64_t value) { return std::to_string(value); }

}  // namespace

std::string notANumberText(MessageLanguage language, std::size_t column, std::string_view text) {
    return german(language)
               ? "Spalte " + number(column) + ": " + quoted(text) + " ist keine Zahl"
               : "column " + number(column) + ": " + quoted(text) + " is not a number";
}

std::string minutesOrSecondsText(MessageLanguage language, std::size_t column) {
    return (german(language) ? "Spalte " : "column ") + number(column) + ": " +
           errorMessage(14, language);
}

std::string missingColumnText(MessageLanguage language, std::size_t present, std::size_t xColumn,
                              std::size_t yColumn) {
    if (german(language)) {
        return "nur " + number(present) + (present == 1 ? " Spalte" : " Spalten") +
               ", die Koordinaten stehen in den Spalten " + number(xColumn) + " und " +
               number(yColumn);
    }
    return "only " + number(present) + (present == 1 ? " column" : " columns") +
           ", the coordinates are in columns " + number(xColumn) + " and " + number(yColumn);
}

std::string noCoordinatesText(MessageLanguage language) {
    return german(language) ? "keine zwei Koordinatenspalten gefunden"
                            : "no two coordinate columns found";
}

std::string swappedColumnsText(MessageLanguage language, std::size_t xColumn,
                               std::size_t yColumn) {
    const std::string option = "--columns " + number(xColumn) + "," + number(yColumn);
    return german(language) ? "; mit vertauschten Spalten (" + option + ") ginge es"
                            : "; with the columns swapped (" + option + ") it converts";
}

std::string outsideQuasigeoidText(MessageLanguage language) {
    return language == MessageLanguage::german
               ? "Punkt ausserhalb des Quasigeoids (oder in einer Zelle ohne Werte)"
               : "point outside the quasigeoid (or in a cell of it without values)";
}

std::string noHeightsText(MessageLanguage language) {
    return language == MessageLanguage::german
               ? "die Geometrie hat kein Z, und die Umrechnung ändert die Höhen"
               : "the geometry has no Z, and the conversion changes heights";
}

std::string stripNumberMissingText(MessageLanguage language, bool utm) {
    if (german(language))
        return utm ? "; der Ostwert tr\xC3\xA4gt keine Zonennummer: die Zone nennen, utm32 oder utm33"
                   : "; der Rechtswert tr\xC3\xA4gt keine Streifennummer: den Streifen nennen, gk2 bis gk5";
    return utm ? "; the easting carries no zone number: name the zone, utm32 or utm33"
               : "; the easting carries no strip number: name the strip, gk2 to gk5";
}

std::string sameAxisLettersText(MessageLanguage language, bool latitudes) {
    if (german(language))
        return latitudes ? "beide Koordinaten tragen Buchstaben der Breite (N, S)"
                         : "beide Koordinaten tragen Buchstaben der L\xC3\xA4nge (O, E, W)";
    return latitudes ? "both coordinates carry latitude letters (N, S)"
                     : "both coordinates carry longitude letters (E, W)";
}

std::string readingText(MessageLanguage language, char delimiter, bool decimalComma,
                        uint64_t headerLine, std::size_t xColumn, std::size_t yColumn,
                        ColumnsChosenBy why, std::size_t zColumn) {
    const bool de = german(language);
    std::string text = de ? "gelesen als: Trennzeichen " : "read as: separator ";
    switch (delimiter) {
    case '\t': text += de ? "Tabulator" : "tab"; break;
    case blankRuns: text += de ? "Leerraum" : "blanks"; break;
    default: text += std::string("'") + delimiter + "'"; break;
    }
    if (decimalComma) text += de ? ", Dezimalkomma" : ", decimal comma";
    if (headerLine != 0)
        text += (de ? ", Kopfzeile in Zeile " : ", header in line ") + number(headerLine);
    text += (de ? ", Spalten " : ", columns ") + number(xColumn) + "," + number(yColumn);
    if (zColumn != 0) {
        // Appended in two steps: GCC 12 sees an overlap in the inlined
        // copy of "," + number() (-Wrestrict) where there is none.
        text += ',';
        text += number(zColumn);
    }
    switch (why) {
    case ColumnsChosenBy::numbers: break;
    case ColumnsChosenBy::headerNames:
        text += de ? " (nach den Namen der Kopfzeile)" : " (by the header's names)";
        break;
    case ColumnsChosenBy::hemisphereLetters:
        text += de ? " (nach den Buchstaben N/S und O/E/W)" : " (by the letters N/S and E/W)";
        break;
    }
    return text;
}

std::string unwritableText(MessageLanguage language) {
    return german(language) ? "das Ergebnis ist in dieser Form nicht darstellbar"
                            : "the result cannot be written in this form";
}

std::string summaryText(MessageLanguage language, uint64_t failed, uint64_t points) {
    return german(language) ? number(failed) + " von " + number(points) +
                                  " Punkten nicht transformiert"
                            : number(failed) + " of " + number(points) + " points not transformed";
}

std::string gridSummaryText(MessageLanguage language, const std::vector<std::string> &names,
                            const std::vector<uint64_t> &points) {
    std::string text = german(language) ? "Punkte je Gitter: " : "points per grid: ";
    for (std::size_t i = 0; i < names.size() && i < points.size(); ++i)
        text += (i ? ", " : "") + names[i] + " " + number(points[i]);
    return text;
}

}  // namespace tolvex::cli
