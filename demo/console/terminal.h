// SPDX-License-Identifier: MIT
// The terminal as the walkthrough sees it: lines appended at the bottom and
// a key wait.  The walkthrough talks only to this interface, so a console
// window, a plain terminal or a test's recording can stand behind it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <variant>

namespace tolvex::demo {

// 16-bit key codes: a character key yields its Unicode code point.
using KeyCode = std::uint16_t;

constexpr KeyCode keyTimeOut = 0;
constexpr KeyCode keyEscape = 27;
// Inputs that are no character get the two Unicode noncharacters, so they
// can never be mistaken for Esc or for a letter the walkthrough reacts to.
constexpr KeyCode keySpecial = 0xFFFE;      // arrow, function and editing keys
constexpr KeyCode keyMouseButton = 0xFFFF;  // a mouse button pressed

// One value of a printed line: a UTF-8 text or a number.
using PrintValue = std::variant<std::string_view, double>;

class Terminal {
public:
    virtual ~Terminal() = default;

    // Starts a new line (scrolling at the bottom) and writes the values
    // separated by one space; without values the new line stays empty.
    // Numbers show exactly 4 decimals with "." whatever the locale.  The
    // cursor stays behind the last character, where a key is awaited.
    void PrintLine(std::initializer_list<PrintValue> values = {});

    // Waits at most `seconds` for a key or a mouse button and yields its
    // code; keyTimeOut when the time ran out or the input has ended.
    virtual KeyCode WaitKey(int seconds) = 0;

protected:
    // Starts a new line and writes `text` (UTF-8) on it.
    virtual void writeLine(std::string_view text) = 0;
};

}  // namespace tolvex::demo
