// SPDX-License-Identifier: MIT
#include "walkthrough/page_texts.h"

namespace tolvex::demo::texts {

namespace {

// The arrays in this unnamed namespace have internal linkage; the BilingualLines objects further
// down hold spans onto them and pair the languages. Each span takes its length from its array, so
// a row can be added or removed without a count to update.
constexpr const char *introductionEnglish[] = {
    "Good day! I am the developer of Tolvex, and I welcome you warmly.",
    "I will guide you as good as I can in English language through this",
    "small test program.",
    "",
    "Please press any key on the keyboard or press a mouse button, when",
    "you read a page.",
};

constexpr const char *introductionGerman[] = {
    "Guten Tag! Ich bin der Entwickler von Tolvex und begrüße Sie herzlich.",
    "Ich werde Sie so gut ich kann in Deutscher Sprache durch dieses",
    "kleine Testprogramm führen.",
    "",
    "Bitte drücken Sie irgendeine Taste auf der Tastatur oder eine",
    "Maustaste wenn Sie eine Seite durchgelesen haben.",
};

// 23 rows, one fewer than the German text. The empty strings that separate the paragraphs count as
// rows too.
constexpr const char *aboutLibraryEnglish[] = {
    "For the implementation of the INSPIRE directive all so far in Germany",
    "available geo references with Gauss-Krueger / DHDN coordinates now",
    "must be converted to UTM / ETRS89 coordinates for future use. Tolvex",
    "supports the development of geodetic software on various platforms for",
    "this transformations by providing geodetic functions. Tolvex contains",
    "precise functions for coordinate transformations and datum shifts",
    "using the German NTv2 standard BeTA2007. The Functions can be easy",
    "called from own applications.",
    "",
    "Tolvex is fully documented and is delivered as a shared library for",
    "32-bit and 64-bit systems or as source text. It can be used from most",
    "programming languages and from office applications such as",
    "spreadsheets and databases. Its functions run fast, its code is",
    "compact, and it has proven highly stable in daily use. All functions",
    "are prepared for multithreading and can be called from several",
    "threads of one application.",
    "",
    "This small program is designed to show you some examples of the use of",
    "geodetic functions from the Tolvex in your own WINDOWS programs.",
    "",
    "The examples on the following pages are written in the syntax of this",
    "program's own source text. An experienced programmer will have no",
    "trouble carrying them over to his own programming language.",
};

// The longest text here: 24 rows, which together with one prompt line fill the 25 rows that
// page_turn.cpp lays pages out for. One more row would push the first out of such a terminal
// before the reader turns the page. Rewrapping has to watch the split words, such as "Bereit-" and
// "stellung".
constexpr const char *aboutLibraryGerman[] = {
    "Zur Durchführung der INSPIRE-Richtlinie müssen die in Deutschland",
    "bisher üblicherweise in Gauß-Krüger / DHDN-Koordinaten vorliegenden",
    "Georeferenzen zukünftig als UTM / ETRS89-Koordinaten vorgehalten",
    "werden. Tolvex unterstützt die Entwicklung geodätischer Software für",
    "diese Umrechnungen auf verschiedenen Plattformen durch die Bereit-",
    "stellung geodätischer Funktionen. Tolvex enthält präzise Funktionen",
    "zur Koordinatentransformation mit Datumswechsel nach dem Deutschen",
    "NTv2-Standard BeTA2007. Die Funktionen können einfach in eigene",
    "Programme eingebunden werden.",
    "",
    "Tolvex ist vollständig dokumentiert und wird als dynamische Bibliothek",
    "für 32-Bit- und 64-Bit-Systeme oder als Quelltext ausgeliefert. Es",
    "lässt sich aus den meisten Programmiersprachen und aus Büroanwendungen",
    "wie Tabellenkalkulationen und Datenbanken heraus nutzen. Die Funktionen",
    "arbeiten schnell, der Code ist kompakt und hat sich im täglichen",
    "Einsatz als sehr stabil erwiesen. Alle Funktionen sind für Multi-",
    "threading vorbereitet und aus mehreren Threads heraus aufrufbar.",
    "",
    "Dieses Programm soll beispielhaft die Verwendung von geodätischen",
    "Funktionen aus der Tolvex in eigenen WINDOWS-Programmen aufzeigen.",
    "",
    "Die Beispiele auf den folgenden Seiten sind in der Syntax des Quell-",
    "textes dieses Programms geschrieben. Ein erfahrener Programmierer wird",
    "sie ohne Mühe in seine eigene Programmiersprache übertragen können.",
};

// The IF block is text to be read, not code that runs, and its indentation is part of the string.
// The empty string at the end leaves a blank row between the listing and whatever is printed next.
// The file name also appears in the German copy and in both status texts below, so a new name has
// to be entered in all of them.
constexpr const char *gridFileEnglish[] = {
    "To do coordinate transformations with BeTA2007 datum shifts, first the",
    "file BeTA2007.gsb must be initialized. The file contains the binary",
    "geodetic data and binary grid data for datum shifts between DHDN and",
    "ETRS89 for whole Germany. The file must be available in the test",
    "programs start directory, respectively in a directory described by",
    "the passed path and file name.",
    "",
    "The function setntvbinaryfile() tests and initializes the binary file",
    "BeTA2007.gsb. The geodetic data and grid data contained there are",
    "internally used by the function coordtransbeta().",
    "",
    "The function call looks like this:",
    "IF .not. setntvbinaryfile(String2Psz(cFile))",
    "  geterrorcode(@pszText)",
    "ENDIF",
    "",
};

// Keeps the listing from IF to ENDIF identical to the English one, since code is not translated; a
// change to the call belongs in both.
constexpr const char *gridFileGerman[] = {
    "Um Koordinatentransformationen mit BeTA2007 Datumswechsel durchführen",
    "zu können, muss zunächst die Datei BeTA2007.gsb initialisiert werden.",
    "Die Datei enthält die binären geodätischen Daten und binären Gitter-",
    "daten für den Datumswechsel zwischen DHDN und ETRS89 für Deutschland.",
    "Die Datei muss im Startverzeichnis des Testprogramms vorhanden sein,",
    "bzw. in dem durch den Pfad und Dateinamen bezeichneten Verzeichnis.",
    "",
    "Die Funktion setntvbinaryfile() überprüft und initialisiert die",
    "Binärdatei BeTA2007.gsb. Die darin enthaltenen geodätischen Daten und",
    "Gitterdaten werden intern von der Funktion coordtransbeta() verwendet.",
    "",
    "Der Funktionsaufruf sieht so aus:",
    "IF .not. setntvbinaryfile(String2Psz(cFile))",
    "  geterrorcode(@pszText)",
    "ENDIF",
    "",
};

// 15 rows against 17 in German. The difference does no harm, because each language has a span with
// its own length; code that walks both at once must not assume equal counts.
constexpr const char *closingEnglish[] = {
    "I have presented some tasks here, for which calculations with the",
    "geodetic functions of Tolvex are possible. I hope you like it!",
    "",
    "Kartwerk Geosoftware also offers Kartwerk Feldbuch, an application",
    "that records and evaluates geodetic data in the field and the office:",
    "  - cadastral and property surveying",
    "  - engineering and construction surveying",
    "  - conversion and migration of GIS data",
    "  - processing of GPS and GNSS measurements",
    "  - route planning and navigation",
    "  - forestry and agriculture",
    "  - documentation of utility networks",
    "  - environmental monitoring",
    "",
    "Thank you and good-bye!",
};

// The two spaces before each dash are the list's indentation and have to be in the string, as
// PrintLine adds none before its first value.
constexpr const char *closingGerman[] = {
    "Ich habe Ihnen hier einige Aufgaben vorgestellt, deren Berechnung mit",
    "den geodätischen Funktionen aus Tolvex möglich sind. Ich hoffe Ihnen",
    "hat es gefallen!",
    "",
    "Von Kartwerk Geosoftware gibt es außerdem Kartwerk Feldbuch, eine",
    "Anwendung, die geodätische Daten im Feld und im Büro erfasst und",
    "auswertet. Sie eignet sich unter anderem für:",
    "  - Kataster- und Liegenschaftsvermessung",
    "  - Ingenieur- und Bauvermessung",
    "  - Umwandlung und Migration von GIS-Daten",
    "  - Auswertung von GPS- und GNSS-Messungen",
    "  - Routenplanung und Navigation",
    "  - Forst- und Landwirtschaft",
    "  - Dokumentation von Leitungsnetzen",
    "  - Umweltbeobachtung",
    "",
    "Vielen Dank und Auf Wiedersehen!",
};

}  // namespace

// A const object at namespace scope has internal linkage unless an extern declaration comes before
// it. A name added here for use in other files therefore needs such a declaration in page_texts.h,
// or they fail to link. This line holds both languages at once, so no language code is needed to
// show it.
const char *const titleLine = "Tolvex Examples Program  //  Tolvex Beispielprogramm";
const char *const makerLine = "by Kartwerk Geosoftware  //  von Kartwerk Geosoftware";
// Ends without a space: PrintLine puts one between this label and a value that follows it in the
// same call.
const char *const versionLabel = "Tolvex Version";
// The two questions are plain strings, not a BilingualText, because they ask for the very language
// code that in() would need to choose between them.
const char *const languageQuestionEnglish =
    "Please press the key \"e\" for the language \"English\"!";
// "d" is only what the user is told to press; isEnglish() compares with "e" alone, so any other
// code selects German as well.
const char *const languageQuestionGerman =
    "Bitte drücken Sie die Taste \"d\" für die Sprache \"Deutsch\"!";
// The space at the end is deliberate: PrintLine leaves the cursor behind the last character, so
// the key is awaited one column after the arrow.
const char *const languagePrompt = "--> ";

// English comes first, then German. Both members have the same type, so swapped arrays would
// compile and show the wrong language.
const BilingualLines introduction{introductionEnglish, introductionGerman};
const BilingualLines aboutLibrary{aboutLibraryEnglish, aboutLibraryGerman};
const BilingualLines gridFile{gridFileEnglish, gridFileGerman};
const BilingualText gridFileMissing{"File BeTA2007.gsb not found in the program directory!",
                                    "Datei BeTA2007.gsb ist nicht im Programmverzeichnis!"};
const BilingualText gridFileInitialised{"File BeTA2007.gsb initialized successfully!",
                                        "Datei BeTA2007.gsb erfolgreich initialisiert!"};
const BilingualLines closing{closingEnglish, closingGerman};

const BilingualText parametersFollow{
    "I set the following parameters for the function coordtransbeta():",
    "Ich stelle folgende Parameter für die Funktion coordtransbeta() ein:"};
// The grid file texts contain this sentence as rows of their own, so new wording has to be entered
// there too.
const BilingualText functionCallFollows{"The function call looks like this:",
                                        "Der Funktionsaufruf sieht so aus:"};
// One string per row: 71 and 58 characters, which joined would be too long for 80 columns. The
// call has twelve arguments while the parameter texts list ten, because the two results, marked
// with "@", stand between the source and the target arguments. Being code, it has no German
// version.
const char *const functionCall[2] = {
    "coordtransbeta(nCoordXS,nCoordYS,nCoordSysS,nRefSysS,nStripS,lNoStripS;",
    "@nCoordXT,@nCoordYT,nCoordSysT,nRefSysT,nStripT,lNoStripT)"};
const BilingualText resultFollows{"The result is:", "Das Ergebnis ist:"};
const BilingualText eastingLabel{"UTM easting:", "UTM-Ostwert:"};
// The two leading spaces set this label apart from the easting. If both stand in one PrintLine
// call, the separator adds a third: "UTM easting:", the number, three spaces, "UTM northing:".
const BilingualText northingLabel{"  UTM northing:", "  UTM-Nordwert:"};

}  // namespace tolvex::demo::texts
