// SPDX-License-Identifier: MIT
// The page turn between the walkthrough's pages.
#pragma once

#include <string_view>

#include "console/terminal.h"

namespace tolvex::demo {

// With an empty language code: prints 25 empty lines, which scroll the page
// shown before out of a 25-row terminal; no prompt, no wait.  Otherwise
// first the prompt "Next -->" ("e") or "Weiter -->" (any other code) and a
// wait of up to a minute; Esc there returns false at once, with nothing
// more printed, and the caller ends the program.  Any other key, a mouse
// button or the time running out turns the page: the empty lines follow
// and the result is true.
[[nodiscard]] bool NextPage(Terminal &terminal, std::string_view cLang);

}  // namespace tolvex::demo
