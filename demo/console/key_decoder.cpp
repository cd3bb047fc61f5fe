// SPDX-License-Identifier: MIT
#include "console/key_decoder.h"

#include <algorithm>

namespace tolvex::demo {

namespace {

using std::chrono::milliseconds;

// A terminal sends all bytes of one key at once: after an Esc byte a pause
// this long means the Esc key itself, not the start of a sequence.
constexpr milliseconds sequenceGap{50};

constexpr std::uint8_t escapeByte = 0x1B;

// Mouse report button field: the low two bits name the button (3: released
// in the old format), 4, 8 and 16 are Shift, Alt and Ctrl, and 32, 64 and
// 128 mark motion, the wheel and extra buttons.
constexpr unsigned mouseModifierBits = 4 | 8 | 16;
constexpr unsigned mouseLastButton = 2;
constexpr unsigned legacyMouseOffset = 32;

bool isFinalByte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

bool isButtonPress(unsigned field) { return (field & ~mouseModifierBits) <= mouseLastButton; }

}  // namespace

std::optional<std::uint8_t> KeyDecoder::next(milliseconds timeout) {
    if (pending_) {
        const std::uint8_t byte = *pending_;
        pending_.reset();
        return byte;
    }
    return source_.readByte(timeout);
}

KeyCode KeyDecoder::readKey(milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::max(
            milliseconds{0},
            std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now()));
        const std::optional<std::uint8_t> byte = next(left);
        if (!byte) return keyTimeOut;
        std::optional<KeyCode> key;
        if (*byte == escapeByte) {
            key = afterEscape();
        } else if (*byte >= 0x80) {
            key = utf8Character(*byte);
        } else {
            key = *byte;
        }
        if (key) return *key;
    }
}

std::optional<KeyCode> KeyDecoder::afterEscape() {
    const std::optional<std::uint8_t> second = next(sequenceGap);
    if (!second) return keyEscape;
    switch (*second) {
    case '[':
        return controlSequence();
    case 'O':
        // SS3: F1 to F4 and the cursor keys in application mode.
        for (std::optional<std::uint8_t> byte = next(sequenceGap); byte && !isFinalByte(*byte);
             byte = next(sequenceGap)) {
        }
        return keySpecial;
    case escapeByte:
        // Esc pressed twice: the second press is a key of its own.
        pending_ = *second;
        return keyEscape;
    default:
        // Alt held with a key: a key, never Esc.
        if (*second >= 0x80) utf8Character(*second);
        return keySpecial;
    }
}

std::optional<KeyCode> KeyDecoder::controlSequence() {
    const std::optional<std::uint8_t> first = next(sequenceGap);
    if (!first) return keySpecial;
    if (*first == 'M') return legacyMouseReport();

    // SGR mouse report: ESC [ < button ; column ; row, then M when pressed
    // or m when released.
    const bool mouseReport = *first == '<';
    unsigned button = 0;
    bool inButtonField = mouseReport;
    std::optional<std::uint8_t> byte = first;
    while (byte && !isFinalByte(*byte)) {
        byte = next(sequenceGap);
        if (!byte || !inButtonField) continue;
        if (*byte >= '0' && *byte <= '9') {
            button = std::min(button * 10 + (*byte - '0'), 1000u);
        } else {
            inButtonField = false;
        }
    }
    if (!mouseReport) return keySpecial;
    if (byte == 'M' && isButtonPress(button)) return keyMouseButton;
    return std::nullopt;
}

std::optional<KeyCode> KeyDecoder::legacyMouseReport() {
    // ESC [ M then three bytes: button, column and row, each plus 32.
    const std::optional<std::uint8_t> field = next(sequenceGap);
    next(sequenceGap);
    next(sequenceGap);
    if (!field || *field < legacyMouseOffset) return std::nullopt;
    const unsigned button = *field - legacyMouseOffset;
    if ((button & 3) != 3 && isButtonPress(button)) return keyMouseButton;
    return std::nullopt;
}

KeyCode KeyDecoder::utf8Character(std::uint8_t lead) {
    // The lead byte tells how many continuation bytes follow and carries
    // the highest bits; shorter forms than needed are not UTF-8.
    int continuationBytes = 0;
    char32_t smallest = 0;
    if (lead >= 0xC2 && lead < 0xE0) {
        continuationBytes = 1;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        continuationBytes = 2;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        continuationBytes = 3;
        smallest = 0x10000;
    } else {
        return keySpecial;
    }
    char32_t codePoint = lead & (0x3F >> continuationBytes);
    for (int i = 0; i < continuationBytes; ++i) {
        const std::optional<std::uint8_t> byte = next(sequenceGap);
        if (!byte || (*byte & 0xC0) != 0x80) {
            pending_ = byte;
            return keySpecial;
        }
        codePoint = (codePoint << 6) | (*byte & 0x3F);
    }
    // Characters beyond 16 bits, surrogates, overlong forms and the two
    // noncharacters that stand for special keys and mouse buttons.
    if (codePoint < smallest || codePoint >= keySpecial ||
        (codePoint >= 0xD800 && codePoint < 0xE000)) {
        return keySpecial;
    }
    return static_cast<KeyCode>(codePoint);
}

}  // namespace tolvex::demo
