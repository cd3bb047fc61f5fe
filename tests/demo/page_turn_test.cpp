// SPDX-License-Identifier: MIT
// The page turn and the banners, against a recording terminal.
#include "console/page_turn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/banners.h"
#include "fake_terminal.h"

namespace tolvex::demo {
namespace {

using testing::displayWidth;
using testing::FakeTerminal;

// Checks the page turn and the banners by the lines and waits that a fresh FakeTerminal records
// for each case. NextPage takes its key from the terminal's script and returns false on Esc, true
// otherwise. These 25 empty lines are the scroll that a turned page must end with.
const std::vector<std::string> twentyFiveEmptyLines(25, "");

TEST(NextPage, EmptyLanguageScrollsTwentyFiveLinesWithoutPromptOrWait) {
    FakeTerminal terminal({'x'});
    EXPECT_TRUE(NextPage(terminal, ""));
    EXPECT_EQ(terminal.lines, twentyFiveEmptyLines);
    EXPECT_TRUE(terminal.waits.empty()) << "no key may be read";
}

TEST(NextPage, PromptInTheChosenLanguageWaitsAMinuteThenScrolls) {
    const struct {
        const char *cLang;
        const char *prompt;
    } cases[] = {{"e", "Next -->"}, {"d", "Weiter -->"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cLang);
        FakeTerminal terminal({'x'});
        EXPECT_TRUE(NextPage(terminal, c.cLang));
        std::vector<std::string> expected{c.prompt};
        expected.insert(expected.end(), twentyFiveEmptyLines.begin(), twentyFiveEmptyLines.end());
        EXPECT_EQ(terminal.lines, expected);
        ASSERT_EQ(terminal.waits.size(), 1u);
        EXPECT_EQ(terminal.waits[0].seconds, 60);
        // The count places the wait: 0 would mean it began before the prompt, 26 that it began
        // after the scroll.
        EXPECT_EQ(terminal.waits[0].linesBefore, 1u) << "the wait belongs behind the prompt";
    }
}

TEST(NextPage, TimeOutMouseArrowAndLettersTurnThePage) {
    const KeyCode inputs[] = {keyTimeOut, keyMouseButton, keySpecial, 'x', 'd', 'D', ' '};
    for (const KeyCode input : inputs) {
        SCOPED_TRACE(input);
        FakeTerminal terminal({input});
        EXPECT_TRUE(NextPage(terminal, "e"));
        // The prompt and 25 empty lines make 26.
        EXPECT_EQ(terminal.lines.size(), 26u);
    }
}

TEST(NextPage, EscEndsBeforeAnyEmptyLine) {
    FakeTerminal terminal({keyEscape});
    EXPECT_FALSE(NextPage(terminal, "d"));
    // Comparing the whole list shows that Esc leaves the prompt alone on the screen, with no
    // scroll behind it.
    EXPECT_EQ(terminal.lines, std::vector<std::string>{"Weiter -->"});
}

TEST(Banners, SixArtLinesOfAtMostSixtyOneCharactersThenOneEmptyLine) {
    const struct {
        const char *name;
        void (*banner)(Terminal &);
    } banners[] = {{"maker", MakerBanner}, {"product", ProductBanner}};
    for (const auto &b : banners) {
        SCOPED_TRACE(b.name);
        FakeTerminal terminal;
        b.banner(terminal);
        // This must stop the test on a mismatch, because the checks below index rows 0 to 6.
        ASSERT_EQ(terminal.lines.size(), 7u);
        for (int row = 0; row < 6; ++row) {
            EXPECT_FALSE(terminal.lines[row].empty()) << "row " << row;
            // The limit counts characters, not bytes: a character of three UTF-8 bytes adds 1.
            EXPECT_LE(displayWidth(terminal.lines[row]), 61u) << terminal.lines[row];
        }
        EXPECT_EQ(terminal.lines[6], "");
        EXPECT_TRUE(terminal.waits.empty());
    }
}

}  // namespace
}  // namespace tolvex::demo
