// SPDX-License-Identifier: MIT
#include "walkthrough/examples.h"

namespace tolvex::demo {

namespace {

// Each string is one terminal row, wrapped by hand, because PrintLine writes a text as it is. A
// hyphen at the end of a row, as in "Gauss-", can come from the wrapping and needs a look when the
// text is wrapped anew. constexpr makes the array elements const pointers, the element type that
// the spans in BilingualLines view.
constexpr const char *example1IntroductionEnglish[] = {
    "Now we start transforming coordinates. Suppose we have a Gauss-",
    "Krueger coordinate in the geodetic reference system DHDN that we",
    "want to transform to an UTM coordinate in the geodetic reference",
    "system ETRS89. The required coordinate and reference systems I can",
    "find in the library's help file tolvex.h and in its README.md.",
};

// The umlauts and ß have to be UTF-8 in the compiled literals too: the Windows console output
// converts from UTF-8, and the other outputs pass the bytes on unchanged. Each of these letters
// takes two bytes, so a row can have more bytes than columns.
constexpr const char *example1IntroductionGerman[] = {
    "Jetzt wollen wir Koordinaten transformieren! Angenommen wir haben",
    "eine Gauß-Krüger-Koordinate im Bezugssystem DHDN, die wir in eine",
    "UTM-Koordinate des Bezugssystems ETRS89 umrechnen wollen. Die",
    "benötigten Koordinaten- und Bezugssysteme finde ich in der Hilfe-",
    "datei tolvex.h der Bibliothek und in ihrer Datei README.md.",
};

// The values here are only text; the numeric arguments stand separately in exampleTable, and
// nothing in this file compares the two. A changed argument therefore has to be changed here, in
// the German copy and in the table row. The lines follow the order of the numeric fields of
// Example, so the fifth line, nStripS, describes the fifth number. FALSE appears as 0 in the table
// and TRUE as 1.
constexpr const char *example1ParametersEnglish[] = {
    "nCoordXS := 2544876.5 // Gauss-Krueger Easting",
    "nCoordYS := 5471344.1 // Gauss-Krueger Northing",
    "nCoordSysS := 2       // Gauss-Krueger (3 degrees wide strips)",
    "nRefSysS := 162       // DHDN90 (BeTA2007), Rauenberg, Bessel",
    "nStripS := 0          // Easting is on the natural meridian strip",
    "lNoStripS := FALSE    // Easting contains strip number",
    "nCoordSysT := 3       // UTM coordinates (northern hemisphere)",
    "nRefSysT := 163       // ETRS89 (BeTA2007), geocentric, GRS80",
    "nStripT := 0          // Calculate UTM easting on native meridian",
    "lNoStripT := FALSE    // Calculate UTM easting with strip number",
};

// The part before "//" is ASCII here as well, so the marker has the same byte offset as in
// English: 8 for the name, 4 for " := ", 9 for 2544876.5 and 1 for the space make 22.
constexpr const char *example1ParametersGerman[] = {
    "nCoordXS := 2544876.5 // Gauß-Krüger Rechtswert",
    "nCoordYS := 5471344.1 // Gauß-Krüger Hochwert",
    "nCoordSysS := 2       // Gauß-Krüger (3 Grad breite Meridianstreifen)",
    "nRefSysS := 162       // DHDN90 (BeTA2007), Rauenberg, Bessel",
    "nStripS := 0          // Rechtswert auf natürlichem Meridianstreifen",
    "lNoStripS := FALSE    // Rechtswert enthält Meridianstreifennummer",
    "nCoordSysT := 3       // UTM-Koordinaten (nördliche Hemisphäre)",
    "nRefSysT := 163       // ETRS89 (BeTA2007), geozentrisch, GRS80",
    "nStripT := 0          // Berechne UTM-Ostwert auf nat. Meridian",
    "lNoStripT := FALSE    // Berechne UTM-Ostwert mit Streifennummer",
};

// Refers back to "the same transformation", so this text makes sense only directly after example 1
// in exampleTable.
constexpr const char *example2IntroductionEnglish[] = {
    "Now we will do the same transformation without the leading meridian",
    "strip numbers in the easting of the Gauss Krueger coordinate and in",
    "the easting of the resulting UTM coordinate. Additional the UTM",
    "coordinate should not be calculated on the native meridian strip",
    "no. 32, but on the predefined strip number 31!",
};

constexpr const char *example2IntroductionGerman[] = {
    "Jetzt wollen wir die gleiche Transformation ohne die führenden",
    "Meridianstreifennummer im Rechtswert der Gauß-Krüger-Koordinate und",
    "im Ostwert der resultierenden UTM-Koordinate durchführen. Außerdem",
    "Außerdem soll die UTM-Koordinate nicht im natürlichen Meridian-",
    "streifen 32 berechnet werden, sondern im Streifen 31!",
};

// The same point as in example 1: the leading 2 of 2544876.5 is the strip number, and 2544876.5 -
// 2 * 1000000 = 544876.5. With that digit gone the strip has to be named, hence nStripS 2 together
// with lNoStripS TRUE. The value is one character shorter, so a second space keeps "//" at its
// place.
constexpr const char *example2ParametersEnglish[] = {
    "nCoordXS := 544876.5  // Gauss-Krueger Easting without strip no.",
    "nCoordYS := 5471344.1 // Gauss-Krueger Northing",
    "nCoordSysS := 2       // Gauss-Krueger (3 degrees wide strips)",
    "nRefSysS := 162       // DHDN90 (BeTA2007), Rauenberg, Bessel",
    "nStripS := 2          // Easting is on the meridian strip no. 2",
    "lNoStripS := TRUE     // Easting does not contain strip number",
    "nCoordSysT := 3       // UTM coordinates (northern hemisphere)",
    "nRefSysT := 163       // ETRS89 (BeTA2007), geocentric, GRS80",
    "nStripT := 31         // Calculate UTM easting on meridian strip 31",
    "lNoStripT := TRUE     // Calculate UTM easting without strip number",
};

constexpr const char *example2ParametersGerman[] = {
    "nCoordXS := 544876.5  // Gauß-Krüger Rechtswert ohne Streifennummer",
    "nCoordYS := 5471344.1 // Gauß-Krüger Hochwert",
    "nCoordSysS := 2       // Gauß-Krüger (3 Grad breite Meridianstreifen)",
    "nRefSysS := 162       // DHDN90 (BeTA2007), Rauenberg, Bessel",
    "nStripS := 2          // Rechtswert liegt im Meridianstreifen 2",
    "lNoStripS := TRUE     // Rechtswert ohne Meridianstreifennummer",
    "nCoordSysT := 3       // UTM-Koordinaten (nördliche Hemisphäre)",
    "nRefSysT := 163       // ETRS89 (BeTA2007), geozentrisch, GRS80",
    "nStripT := 31         // Berechne UTM-Ostwert im Meridianstreifen 31",
    "lNoStripT := TRUE     // Berechne UTM-Ostwert ohne Streifennummer",
};

// Calls itself the last example: a row added behind this one in exampleTable would make the text
// wrong in both languages.
constexpr const char *example3IntroductionEnglish[] = {
    "In the last example we will transform a geographical GPS coordinate,",
    "which is on the reference system WGS84 to a UTM coordinate in the",
    "reference system ETRS89. The geographical coordinate is in [deg]",
    "notation.",
};

constexpr const char *example3IntroductionGerman[] = {
    "Im letzten Beispiel wollen wir eine geographische GPS-Koordinate,",
    "die im Bezugssystem WGS84 vorliegt, in eine UTM-Koordinate im",
    "Bezugssystem ETRS89 transformieren. Die geographische Koordinate",
    "ist in der [Grad]-Notation angegeben.",
};

// X carries the longitude and Y the latitude, not the other way round as coordinates are often
// written. For 9.3154 degrees the native UTM strip is 32, which spans 6 to 12 degrees east.
constexpr const char *example3ParametersEnglish[] = {
    "nCoordXS := 9.3154    // Geographical longitude in [deg] notation",
    "nCoordYS := 51.9634   // Geographical latitude in [deg] notation",
    "nCoordSysS := 6       // Geographic coordinates (Greenwich) [deg]",
    "nRefSysS := 10        // WGS84 (GPS BeTA2007), geocentric, WGS84",
    "nStripS := 0          // Without effect",
    "lNoStripS := FALSE    // Without effect",
    "nCoordSysT := 3       // UTM coordinates (northern hemisphere)",
    "nRefSysT := 163       // ETRS89 (BeTA2007), geocentric, GRS80",
    "nStripT := 0          // Calculate UTM easting on native meridian",
    "lNoStripT := FALSE    // Calculate UTM easting with strip number",
};

constexpr const char *example3ParametersGerman[] = {
    "nCoordXS := 9.3154    // Geographische Länge in [Grad]-Notation",
    "nCoordYS := 51.9634   // Geographische Breite in [Grad]-Notation",
    "nCoordSysS := 6       // Geographische Koordinaten (Greenwich) [Grad]",
    "nRefSysS := 10        // WGS84 (GPS BeTA2007), geozentrisch, WGS84",
    "nStripS := 0          // Ohne Auswirkung",
    "lNoStripS := FALSE    // Ohne Auswirkung",
    "nCoordSysT := 3       // UTM-Koordinaten (nördliche Hemisphäre)",
    "nRefSysT := 163       // ETRS89 (BeTA2007), geozentrisch, GRS80",
    "nStripT := 0          // Berechne UTM-Ostwert auf nat. Meridian",
    "lNoStripT := FALSE    // Berechne UTM-Ostwert mit Streifennummer",
};

// Each row is filled by position: English before German in both text pairs, then the ten numbers
// in the order of Example's fields. Row 2 has 2, 162, 2, 1 for the source and 3, 163, 31, 1 for
// the target. Two swapped small integers or two swapped languages still compile, so a new row has
// to be compared with its parameter text by eye. The initialisers are constant expressions, so the
// table is ready before any dynamic initialisation runs.
const Example exampleTable[] = {
    {{example1IntroductionEnglish, example1IntroductionGerman},
     {example1ParametersEnglish, example1ParametersGerman},
     2544876.5, 5471344.1, 2, 162, 0, 0, 3, 163, 0, 0},
    {{example2IntroductionEnglish, example2IntroductionGerman},
     {example2ParametersEnglish, example2ParametersGerman},
     544876.5, 5471344.1, 2, 162, 2, 1, 3, 163, 31, 1},
    {{example3IntroductionEnglish, example3IntroductionGerman},
     {example3ParametersEnglish, example3ParametersGerman},
     9.3154, 51.9634, 6, 10, 0, 0, 3, 163, 0, 0},
};

}  // namespace

// The span takes its length from the array, so a new row needs no change here. It refers to static
// storage and stays valid until the program ends.
std::span<const Example> examples() { return exampleTable; }

}  // namespace tolvex::demo
