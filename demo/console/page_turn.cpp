// SPDX-License-Identifier: MIT
#include "console/page_turn.h"

namespace tolvex::demo {

namespace {

// Rows of the terminal the pages are laid out for.
constexpr int pageRows = 25;

constexpr int pageTurnWaitSeconds = 60;

}  // namespace

bool NextPage(Terminal &terminal, std::string_view cLang) {
    if (!cLang.empty()) {
        terminal.PrintLine({cLang == "e" ? "Next" : "Weiter", "-->"});
        if (terminal.WaitKey(pageTurnWaitSeconds) == keyEscape) return false;
    }
    for (int row = 0; row < pageRows; ++row) terminal.PrintLine();
    return true;
}

}  // namespace tolvex::demo
