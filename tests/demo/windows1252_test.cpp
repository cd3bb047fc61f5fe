// SPDX-License-Identifier: MIT
// The library's Windows-1252 messages shown as UTF-8.
#include "console/windows1252.h"

#include <gtest/gtest.h>

namespace tolvex::demo {
namespace {

TEST(Windows1252ToUtf8, GermanLettersAndTheHighPunctuationBecomeTheSameCharacters) {
    const struct {
        const char *windows1252;
        const char *utf8;
    } cases[] = {
        {"Kein Fehler", "Kein Fehler"},
        {"Datei kann nicht ge\xF6" "ffnet werden", "Datei kann nicht geöffnet werden"},
        {"\xC4\xD6\xDC\xE4\xF6\xFC\xDF", "ÄÖÜäöüß"},
        {"\x80 \x84\x93 \x96 \x9F", "€ „“ – Ÿ"},
        {"\xA0\xFF", "\u00A0ÿ"},
        // Undefined in Windows-1252: shown as the replacement character,
        // never passed on as a C1 control byte.
        {"a\x81" "b\x9D", "a\uFFFDb\uFFFD"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(utf8FromWindows1252(c.windows1252), c.utf8);
    }
}

}  // namespace
}  // namespace tolvex::demo
