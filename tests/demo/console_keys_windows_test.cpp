// SPDX-License-Identifier: MIT
// Console input records as the Windows console delivers them, turned into
// the key codes the walkthrough waits for.
#include "console/console_keys_windows.h"

#include <gtest/gtest.h>

namespace tolvex::demo {
namespace {

// Builds console input records by hand and compares what keyOfRecord makes of each with the
// expected key code, or with nullopt where the record is to be passed over. The two helpers fill
// the member of the event union that matches EventType. An arrow, F1, Shift and Caps Lock all
// carry character 0 here, so only the virtual key code can separate the special keys from the ones
// that give nothing.
INPUT_RECORD keyRecord(bool down, WORD virtualKey, wchar_t character) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
    record.Event.KeyEvent.uChar.UnicodeChar = character;
    return record;
}

// The button state tells which buttons are down, not which one changed. With flags 0 the event is
// a press or a release, and the state alone decides: 0 means released.
INPUT_RECORD mouseRecord(DWORD buttons, DWORD flags) {
    INPUT_RECORD record{};
    record.EventType = MOUSE_EVENT;
    record.Event.MouseEvent.dwButtonState = buttons;
    record.Event.MouseEvent.dwEventFlags = flags;
    return record;
}

TEST(ConsoleKeys, PressesBecomeKeysEverythingElseIsPassedOver) {
    INPUT_RECORD focus{};
    focus.EventType = FOCUS_EVENT;
    const struct {
        const char *name;
        INPUT_RECORD record;
        std::optional<KeyCode> key;
    } cases[] = {
        {"letter", keyRecord(true, 'D', L'd'), KeyCode{'d'}},
        {"umlaut", keyRecord(true, VK_OEM_7, L'\u00e4'), KeyCode{0xE4}},
        {"Esc", keyRecord(true, VK_ESCAPE, L'\x1b'), keyEscape},
        {"Enter", keyRecord(true, VK_RETURN, L'\r'), KeyCode{'\r'}},
        {"arrow", keyRecord(true, VK_UP, 0), keySpecial},
        {"function key", keyRecord(true, VK_F1, 0), keySpecial},
        {"key release", keyRecord(false, 'D', L'd'), std::nullopt},
        {"Shift alone", keyRecord(true, VK_SHIFT, 0), std::nullopt},
        {"Ctrl alone", keyRecord(true, VK_CONTROL, 0), std::nullopt},
        {"Caps Lock", keyRecord(true, VK_CAPITAL, 0), std::nullopt},
        {"left button pressed", mouseRecord(FROM_LEFT_1ST_BUTTON_PRESSED, 0), keyMouseButton},
        {"right button pressed", mouseRecord(RIGHTMOST_BUTTON_PRESSED, 0), keyMouseButton},
        {"button released", mouseRecord(0, 0), std::nullopt},
        {"motion with a button down", mouseRecord(FROM_LEFT_1ST_BUTTON_PRESSED, MOUSE_MOVED),
         std::nullopt},
        {"wheel", mouseRecord(0, MOUSE_WHEELED), std::nullopt},
        {"double click's second press", mouseRecord(FROM_LEFT_1ST_BUTTON_PRESSED, DOUBLE_CLICK),
         keyMouseButton},
        {"focus change", focus, std::nullopt},
    };
    // An expected nullopt matches only an empty result, so a release or a wheel turn reported as
    // some key fails its case, and the trace names it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keyOfRecord(c.record), c.key);
    }
}

}  // namespace
}  // namespace tolvex::demo
