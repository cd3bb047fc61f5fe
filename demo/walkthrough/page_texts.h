// SPDX-License-Identifier: MIT
// The texts of the walkthrough's pages, apart from the three examples.
#pragma once

#include "walkthrough/bilingual.h"

namespace tolvex::demo::texts {

// Title page: shown before a language is chosen, so in both at once.
extern const char *const titleLine;
extern const char *const makerLine;
extern const char *const versionLabel;
extern const char *const languageQuestionEnglish;
extern const char *const languageQuestionGerman;
extern const char *const languagePrompt;

extern const BilingualLines introduction;
extern const BilingualLines aboutLibrary;
extern const BilingualLines gridFile;
extern const BilingualText gridFileMissing;
extern const BilingualText gridFileInitialised;
extern const BilingualLines closing;

// Shared by the three example pages.
extern const BilingualText parametersFollow;
extern const BilingualText functionCallFollows;
extern const char *const functionCall[2];
extern const BilingualText resultFollows;
extern const BilingualText eastingLabel;
extern const BilingualText northingLabel;

}  // namespace tolvex::demo::texts
