// SPDX-License-Identifier: MIT
// The walkthrough's page sequence, driven through a recording terminal.
#include "walkthrough/walkthrough.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "fake_terminal.h"

namespace tolvex::demo {
namespace {

using testing::displayWidth;
using testing::FakeTerminal;

// The built program's directory, which holds the grid file.
const std::string programDirectory =
    std::filesystem::path(TOLVEXDEMO_PATH).parent_path().string() + "/";

// Eight pages: the title page, the introduction, the library, the grid
// file, three examples and the closing page.
constexpr std::size_t pageCount = 8;

// The line shown just before key wait `index`: the prompt it waits behind.
const std::string &promptOfWait(const FakeTerminal &terminal, std::size_t index) {
    return terminal.lines.at(terminal.waits.at(index).linesBefore - 1);
}

TEST(Walkthrough, TitlePageKeyOnlyChoosesTheLanguage) {
    const struct {
        const char *name;
        KeyCode key;
        const char *firstPrompt;
    } cases[] = {
        {"d", 'd', "Weiter -->"},         {"D", 'D', "Weiter -->"},
        {"e", 'e', "Next -->"},           {"E", 'E', "Next -->"},
        {"x", 'x', "Next -->"},           {"Esc", keyEscape, "Next -->"},
        {"mouse", keyMouseButton, "Next -->"}, {"arrow", keySpecial, "Next -->"},
        {"time-out", keyTimeOut, "Next -->"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeTerminal terminal({c.key});
        EXPECT_EQ(Walkthrough(terminal, programDirectory), WalkthroughEnd::completed);
        ASSERT_EQ(terminal.waits.size(), pageCount) << "every page must still be shown";
        EXPECT_EQ(promptOfWait(terminal, 0), "--> ");
        EXPECT_EQ(promptOfWait(terminal, 1), c.firstPrompt);
    }
}

TEST(Walkthrough, ThirtySecondsForTheLanguageThenAMinutePerPage) {
    FakeTerminal terminal;
    EXPECT_EQ(Walkthrough(terminal, programDirectory), WalkthroughEnd::completed);
    std::vector<int> seconds;
    for (const auto &wait : terminal.waits) seconds.push_back(wait.seconds);
    EXPECT_EQ(seconds, (std::vector<int>{30, 60, 60, 60, 60, 60, 60, 60}));
}

TEST(Walkthrough, EscAtEveryLaterPromptEndsWithNothingMorePrinted) {
    for (std::size_t prompt = 1; prompt < pageCount; ++prompt) {
        SCOPED_TRACE(prompt);
        std::vector<KeyCode> keys{'e'};
        keys.insert(keys.end(), prompt - 1, 'x');
        keys.push_back(keyEscape);
        FakeTerminal terminal(keys);
        EXPECT_EQ(Walkthrough(terminal, programDirectory), WalkthroughEnd::escapePressed);
        EXPECT_TRUE(terminal.allKeysUsed());
        ASSERT_EQ(terminal.waits.size(), prompt + 1);
        EXPECT_EQ(terminal.waits.back().linesBefore, terminal.lines.size());
        EXPECT_EQ(terminal.lines.back(), "Next -->");
    }
}

// The terminal has 25 rows and at least 71 columns: a longer page would
// push its first lines out of sight, a wider line would wrap.
TEST(Walkthrough, NoPageLongerThanTwentyFiveLinesNoLineWiderThanSeventyOne) {
    for (const KeyCode language : {KeyCode{'e'}, KeyCode{'d'}}) {
        SCOPED_TRACE(static_cast<char>(language));
        FakeTerminal terminal({language});
        ASSERT_EQ(Walkthrough(terminal, programDirectory), WalkthroughEnd::completed);
        ASSERT_EQ(terminal.waits.size(), pageCount);

        // A page runs from one page turn (25 empty lines) to its key wait.
        std::size_t start = 0;
        for (std::size_t page = 0; page <= pageCount; ++page) {
            const std::size_t end =
                page < pageCount ? terminal.waits[page].linesBefore : terminal.lines.size();
            SCOPED_TRACE(page);
            ASSERT_GE(end - start, 25u);
            const std::span<const std::string> turn(terminal.lines.data() + start, 25);
            for (const std::string &line : turn) ASSERT_EQ(line, "") << "page turn";
            if (page < pageCount) {
                EXPECT_LE(end - start - 25, 25u) << "page lines, prompt included";
            } else {
                EXPECT_EQ(end - start, 25u) << "nothing but the last page turn after the end";
            }
            start = end;
        }

        for (const std::string &line : terminal.lines) {
            EXPECT_LE(displayWidth(line), 71u) << line;
        }
    }
}

}  // namespace
}  // namespace tolvex::demo
