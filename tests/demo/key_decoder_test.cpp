// SPDX-License-Identifier: MIT
// Key codes from the bytes a terminal or a pipe delivers.
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvex::demo {
namespace {

// A gap in the input longer than the bytes of one key ever have.
constexpr int pause = -1;

// Plays a scripted input to the decoder, one entry for each readByte call, and reports afterwards
// whether it was used up. The scripts are put together from bytes() and pause entries. The time
// limit is ignored, so a gap in the input costs no real waiting.
class ScriptedBytes final : public ByteSource {
public:
    explicit ScriptedBytes(std::vector<int> script) : script_(std::move(script)) {}

    std::optional<std::uint8_t> readByte(std::chrono::milliseconds) override {
        if (next_ >= script_.size()) return std::nullopt;
        const int entry = script_[next_++];
        // A pause is used up by the call that meets it: for Esc, pause, x the calls give 0x1B,
        // nothing, then x. Past the end of the script, however, each call gives nothing.
        if (entry == pause) return std::nullopt;
        return static_cast<std::uint8_t>(entry);
    }

    bool used() const { return next_ == script_.size(); }

private:
    std::vector<int> script_;
    std::size_t next_ = 0;
};

std::vector<int> bytes(std::string_view text) {
    // Reading through unsigned char keeps the values at 0 to 255. With a signed char the byte 0xFF
    // would become -1 and pass for a pause.
    return {reinterpret_cast<const unsigned char *>(text.data()),
            reinterpret_cast<const unsigned char *>(text.data()) + text.size()};
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct DecodeCase {
    const char *name;
    std::vector<int> input;
    std::vector<KeyCode> keys;
};

TEST(KeyDecoder, EachKeyPressOrButtonGivesExactlyOneCode) {
    // In the mouse reports 18 is 16 for Ctrl plus 2 for the right button. In the overlong case,
    // joining the payload bits of E0 81 A4 without a check would give 1 * 64 + 36 = 100, the
    // letter d.
    const DecodeCase cases[] = {
        {"letter", bytes("d"), {'d'}},
        {"nothing at all", {}, {}},
        {"Esc at the end of the input", bytes("\x1b"), {keyEscape}},
        {"Esc, a pause, a letter", bytes("\x1b") + std::vector<int>{pause} + bytes("x"),
         {keyEscape, 'x'}},
        {"Esc pressed twice", bytes("\x1b\x1b"), {keyEscape, keyEscape}},
        {"arrow key", bytes("\x1b[A"), {keySpecial}},
        {"arrow key then a letter", bytes("\x1b[Bd"), {keySpecial, 'd'}},
        {"Ctrl with an arrow key", bytes("\x1b[1;5C"), {keySpecial}},
        {"F1 in the SS3 form", bytes("\x1bOP"), {keySpecial}},
        {"F5", bytes("\x1b[15~"), {keySpecial}},
        {"Alt with a letter", bytes("\x1bx"), {keySpecial}},
        {"left button pressed and released", bytes("\x1b[<0;12;5M\x1b[<0;12;5m"),
         {keyMouseButton}},
        {"right button with Ctrl", bytes("\x1b[<18;1;1M"), {keyMouseButton}},
        {"release alone passed over", bytes("\x1b[<2;1;1mq"), {'q'}},
        {"wheel passed over", bytes("\x1b[<64;1;1M\x1b[<65;1;1Mq"), {'q'}},
        {"motion passed over", bytes("\x1b[<32;4;4Mq"), {'q'}},
        {"old-style button press", bytes("\x1b[M !!"), {keyMouseButton}},
        {"old-style release passed over", bytes("\x1b[M#!!q"), {'q'}},
        {"umlaut in UTF-8", bytes("ä"), {0xE4}},
        {"euro sign in UTF-8", bytes("€"), {0x20AC}},
        {"character beyond 16 bits", bytes("\xF0\x9F\x98\x80"), {keySpecial}},
        {"cut UTF-8 keeps the next key", bytes("\xC3" "d"), {keySpecial, 'd'}},
        {"overlong UTF-8 is no letter", bytes("\xE0\x81\xA4"), {keySpecial}},
    };
    for (const DecodeCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedBytes source(c.input);
        KeyDecoder decoder(source);
        std::vector<KeyCode> keys;
        // One call must yield one expected key, so input to be passed over is skipped within the
        // call: a lone release followed by q gives q at the first read.
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            keys.push_back(decoder.readKey(std::chrono::milliseconds(0)));
        }
        EXPECT_EQ(keys, c.keys);
        // This extra read also has to swallow a button release still left in the script, without
        // making a key of it.
        EXPECT_EQ(decoder.readKey(std::chrono::milliseconds(0)), keyTimeOut)
            << "a key was read twice or a sequence was split";
        EXPECT_TRUE(source.used());
    }
}

}  // namespace
}  // namespace tolvex::demo
