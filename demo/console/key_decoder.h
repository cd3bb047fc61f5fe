// SPDX-License-Identifier: MIT
// Turns the bytes a terminal sends into key codes: one code per key press
// or mouse button, whether the key sends one byte, a UTF-8 character or an
// escape sequence.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "console/terminal.h"

namespace tolvex::demo {

// Where the bytes come from: a terminal, a pipe, a file or a test script.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The next byte, or nothing when none came within `timeout` or the
    // input has ended (then at once).
    virtual std::optional<std::uint8_t> readByte(std::chrono::milliseconds timeout) = 0;
};

class KeyDecoder {
public:
    explicit KeyDecoder(ByteSource &source) : source_(source) {}

    // Waits at most `timeout` for a key or a mouse button press.  Mouse
    // releases, wheel turns and motion reports are read and passed over
    // without extending the wait.
    KeyCode readKey(std::chrono::milliseconds timeout);

private:
    std::optional<std::uint8_t> next(std::chrono::milliseconds timeout);
    std::optional<KeyCode> afterEscape();
    std::optional<KeyCode> controlSequence();
    std::optional<KeyCode> legacyMouseReport();
    KeyCode utf8Character(std::uint8_t lead);

    ByteSource &source_;
    std::optional<std::uint8_t> pending_;
};

}  // namespace tolvex::demo
