// SPDX-License-Identifier: MIT
#include "console/banners.h"

namespace tolvex::demo {

namespace {

// Prints two fixed block-letter banners, each kept as a table of text rows that one shared
// template sends to the terminal from top to bottom.
constexpr const char *makerArt[] = {
    "##  ##  ####  #####  ###### ##   ## ###### #####  ##  ##",
    "## ##  ##  ## ##  ##   ##   ##   ## ##     ##  ## ## ##",
    "####   ##  ## ##  ##   ##   ## # ## ####   ##  ## ####",
    "####   ###### #####    ##   ## # ## ##     #####  ####",
    "## ##  ##  ## ## ##    ##   ####### ##     ## ##  ## ##",
    "##  ## ##  ## ##  ##   ##    ## ##  ###### ##  ## ##  ##",
};

// Trailing blanks are left off, so rows differ in length; the blanks before and between the
// strokes keep the letters aligned.
constexpr const char *productArt[] = {
    "######    ####    ##       ##  ##   ######   ##  ##",
    "  ##     ##  ##   ##       ##  ##   ##        ####",
    "  ##     ##  ##   ##       ##  ##   ####       ##",
    "  ##     ##  ##   ##       ##  ##   ##         ##",
    "  ##     ##  ##   ##        ####    ##        ####",
    "  ##      ####    ######     ##     ######   ##  ##",
};

// Taking the array by reference keeps its length in the type, which the range loop needs; a plain
// pointer would lose it.
template <typename Art>
void printBanner(Terminal &terminal, const Art &art) {
    for (const char *line : art) terminal.PrintLine({line});
    terminal.PrintLine();
}

}  // namespace

void MakerBanner(Terminal &terminal) { printBanner(terminal, makerArt); }

void ProductBanner(Terminal &terminal) { printBanner(terminal, productArt); }

}  // namespace tolvex::demo
