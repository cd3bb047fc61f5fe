// SPDX-License-Identifier: MIT
#include "walkthrough/walkthrough.h"

#include <array>
#include <cstring>
#include <string_view>

#include "console/banners.h"
#include "console/page_turn.h"
#include "console/windows1252.h"
#include "platform/file_exists.h"
#include "tolvex.h"
#include "walkthrough/examples.h"
#include "walkthrough/page_texts.h"

namespace tolvex::demo {

namespace {

constexpr const char *gridFileName = "BeTA2007.gsb";
constexpr int languageChoiceWaitSeconds = 30;

// The text the library left in the buffer, in UTF-8 for the terminal.
std::string bufferText(const char *pszText, std::size_t size) {
    return utf8FromWindows1252(std::string_view(pszText, strnlen(pszText, size)));
}

void printLines(Terminal &terminal, std::span<const char *const> lines) {
    for (const char *line : lines) terminal.PrintLine({line});
}

// "d" or "D" chooses German; every other key, a mouse button and the time
// running out choose English.  Esc, too, only chooses the language here.
std::string chooseLanguage(KeyCode key) { return (key == 'd' || key == 'D') ? "d" : "e"; }

}  // namespace

WalkthroughEnd Walkthrough(Terminal &terminal, const std::string &programDirectory) {
    // The library copies its texts into this buffer; the zeros keep it a
    // valid empty text until it does.
    std::array<char, TOLVEX_TEXT_BUFFER_SIZE> textBuffer{};
    char *pszText = textBuffer.data();
    std::string cLang;

    // Title page.
    (void)NextPage(terminal, cLang);
    MakerBanner(terminal);
    ProductBanner(terminal);
    terminal.PrintLine();
    terminal.PrintLine({texts::titleLine});
    terminal.PrintLine({texts::makerLine});
    getdllversion(&pszText);
    terminal.PrintLine({texts::versionLabel, bufferText(pszText, textBuffer.size())});
    terminal.PrintLine();
    terminal.PrintLine({texts::languageQuestionEnglish});
    terminal.PrintLine({texts::languageQuestionGerman});
    terminal.PrintLine({texts::languagePrompt});
    cLang = chooseLanguage(terminal.WaitKey(languageChoiceWaitSeconds));

    // Introduction: no prompt between it and the title page.
    (void)NextPage(terminal, "");
    MakerBanner(terminal);
    ProductBanner(terminal);
    terminal.PrintLine();
    printLines(terminal, texts::introduction.in(cLang));
    if (!NextPage(terminal, cLang)) return WalkthroughEnd::escapePressed;

    printLines(terminal, texts::aboutLibrary.in(cLang));
    if (!NextPage(terminal, cLang)) return WalkthroughEnd::escapePressed;

    // Grid file: looked for beside the executable only.
    ProductBanner(terminal);
    printLines(terminal, texts::gridFile.in(cLang));
    const std::string cFile = programDirectory + gridFileName;
    if (programDirectory.empty() || !programs::fileExists(cFile)) {
        terminal.PrintLine({texts::gridFileMissing.in(cLang)});
    } else if (setntvbinaryfile(cFile.c_str())) {
        terminal.PrintLine({texts::gridFileInitialised.in(cLang)});
    } else {
        geterrorcode(&pszText);
        terminal.PrintLine({bufferText(pszText, textBuffer.size())});
    }
    if (!NextPage(terminal, cLang)) return WalkthroughEnd::escapePressed;

    for (const Example &example : examples()) {
        printLines(terminal, example.introduction.in(cLang));
        terminal.PrintLine();
        terminal.PrintLine({texts::parametersFollow.in(cLang)});
        printLines(terminal, example.parameters.in(cLang));
        terminal.PrintLine();
        terminal.PrintLine({texts::functionCallFollows.in(cLang)});
        printLines(terminal, texts::functionCall);
        terminal.PrintLine();
        // A failed call is shown as the zeros the library then writes.
        double nCoordXT = 0.0;
        double nCoordYT = 0.0;
        coordtransbeta(example.nCoordXS, example.nCoordYS, example.nCoordSysS, example.nRefSysS,
                       example.nStripS, example.lNoStripS, &nCoordXT, &nCoordYT,
                       example.nCoordSysT, example.nRefSysT, example.nStripT, example.lNoStripT);
        terminal.PrintLine({texts::resultFollows.in(cLang)});
        terminal.PrintLine({texts::eastingLabel.in(cLang), nCoordXT,
                            texts::northingLabel.in(cLang), nCoordYT});
        if (!NextPage(terminal, cLang)) return WalkthroughEnd::escapePressed;
    }

    ProductBanner(terminal);
    printLines(terminal, texts::closing.in(cLang));
    if (!NextPage(terminal, cLang)) return WalkthroughEnd::escapePressed;
    return WalkthroughEnd::completed;
}

}  // namespace tolvex::demo
