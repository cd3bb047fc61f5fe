// SPDX-License-Identifier: MIT
// The key code of one Windows console input record.
#pragma once

#include <windows.h>

#include <optional>

#include "console/terminal.h"

namespace tolvex::demo {

// A key press gives its UTF-16 character, or keySpecial for a key without
// one (arrows, function and editing keys); a mouse button pressed gives
// keyMouseButton.  Releases, modifier keys alone, mouse motion and wheel,
// focus and size changes give nothing.
std::optional<KeyCode> keyOfRecord(const INPUT_RECORD &record);

}  // namespace tolvex::demo
