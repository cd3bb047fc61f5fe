// SPDX-License-Identifier: MIT
// The two block-letter banners at the top of the walkthrough's pages.
#pragma once

#include "console/terminal.h"

namespace tolvex::demo {

// Six art lines spelling the maker, Kartwerk, then one empty line.
void MakerBanner(Terminal &terminal);

// Six art lines spelling the product, Tolvex, then one empty line.
void ProductBanner(Terminal &terminal);

}  // namespace tolvex::demo
