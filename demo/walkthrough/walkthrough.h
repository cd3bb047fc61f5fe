// SPDX-License-Identifier: MIT
// The demonstration walkthrough: title page with the language choice,
// introduction, the library, the grid file, three example transformations
// and the closing page, one after the other.
#pragma once

#include <string>

#include "console/terminal.h"

namespace tolvex::demo {

enum class WalkthroughEnd {
    completed,   // the closing page's prompt was answered or timed out
    escapePressed,  // Esc at a page prompt: nothing more was printed
};

// Runs every page on `terminal`.  The grid file BeTA2007.gsb is looked for
// in `programDirectory` (ending with "/") and nowhere else; an empty
// directory finds none.
WalkthroughEnd Walkthrough(Terminal &terminal, const std::string &programDirectory);

}  // namespace tolvex::demo
