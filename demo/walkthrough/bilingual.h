// SPDX-License-Identifier: MIT
// Texts of the walkthrough in its two languages.
#pragma once

#include <span>
#include <string_view>

namespace tolvex::demo {

// The language code is "e" for English; every other code selects German,
// the empty code included.
constexpr bool isEnglish(std::string_view cLang) { return cLang == "e"; }

// One line in both languages.  UTF-8.
struct BilingualText {
    const char *english;
    const char *german;

    const char *in(std::string_view cLang) const { return isEnglish(cLang) ? english : german; }
};

// A block of lines in both languages; the counts may differ.  An empty
// text is an empty line.  UTF-8.
struct BilingualLines {
    std::span<const char *const> english;
    std::span<const char *const> german;

    std::span<const char *const> in(std::string_view cLang) const {
        return isEnglish(cLang) ? english : german;
    }
};

}  // namespace tolvex::demo
