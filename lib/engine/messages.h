// SPDX-License-Identifier: MIT
// The reason for each error code in English and in German, both UTF-8, for
// programs that show them to people (the exports hand out the German text
// in Windows-1252).
#pragma once

#include <cstdint>
#include <string>

namespace tolvex {

enum class MessageLanguage { english, german };

// The text for `code`; unknown codes give a text that says so.
std::string errorMessage(uint16_t code, MessageLanguage language);

}  // namespace tolvex
