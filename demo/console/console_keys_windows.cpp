// SPDX-License-Identifier: MIT
#include "console/console_keys_windows.h"

namespace tolvex::demo {

std::optional<KeyCode> keyOfRecord(const INPUT_RECORD &record) {
    if (record.EventType == KEY_EVENT) {
        const KEY_EVENT_RECORD &key = record.Event.KeyEvent;
        if (!key.bKeyDown) return std::nullopt;
        if (key.uChar.UnicodeChar != 0) return static_cast<KeyCode>(key.uChar.UnicodeChar);
        switch (key.wVirtualKeyCode) {
        case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_CAPITAL:
        case VK_NUMLOCK: case VK_SCROLL: case VK_LWIN: case VK_RWIN:
            return std::nullopt;
        default:
            return keySpecial;  // arrows, function and editing keys
        }
    }
    if (record.EventType == MOUSE_EVENT) {
        const MOUSE_EVENT_RECORD &mouse = record.Event.MouseEvent;
        // Flags 0 is a press or a release, a press leaves a button down; the
        // second press of a double click comes flagged, and counts too, as
        // each press does in a terminal.
        const bool pressOrRelease = mouse.dwEventFlags == 0 || mouse.dwEventFlags == DOUBLE_CLICK;
        if (pressOrRelease && mouse.dwButtonState != 0) return keyMouseButton;
    }
    return std::nullopt;
}

}  // namespace tolvex::demo
