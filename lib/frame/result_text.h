// SPDX-License-Identifier: MIT
// The hand-over of a text result into a buffer the caller owns.
#pragma once

#include "text/text_buffer.h"

namespace tolvex {

// Copies `text` and its NUL to *callerBuffer when those bytes are writable.
// Otherwise writes nothing, sets neededSize to the byte count, records
// error 103 and returns false; so does a null `callerBuffer`.  Any other
// `callerBuffer` must point at a readable pointer.
bool copyResultText(const TextBuffer &text, char **callerBuffer);

}  // namespace tolvex
