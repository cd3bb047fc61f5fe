// SPDX-License-Identifier: MIT
// The library hands out 8-bit Windows-1252 texts; the terminal shows UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tolvex::demo {

// The same characters in UTF-8, for display only.  The five byte values
// that Windows-1252 leaves undefined become U+FFFD.
std::string utf8FromWindows1252(std::string_view text);

}  // namespace tolvex::demo
