// SPDX-License-Identifier: MIT
// The German text of each error code, as geterrorcode() hands it out.
#pragma once

#include <cstdint>

#include "text/text_buffer.h"

namespace tolvex {

// The text for `code`; for code 103 it names `neededSize` in plain digits.
// Codes without a text of their own give "Nicht definierter Fehler".
TextBuffer errorText(uint16_t code, uint16_t neededSize);

}  // namespace tolvex
