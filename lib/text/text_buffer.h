// SPDX-License-Identifier: MIT
// TextBuffer: an owned, NUL-terminated string of 8-bit bytes whose storage is
// always exactly its length plus one.  The library builds every text it hands
// out in one.  Storage comes from malloc so that a failed allocation leaves
// an empty text instead of throwing through the C interface.
#pragma once

#include <cstdint>

namespace tolvex {

class TextBuffer {
public:
    TextBuffer() = default;
    explicit TextBuffer(const char *text);
    TextBuffer(const TextBuffer &other);
    TextBuffer &operator=(const TextBuffer &other);
    ~TextBuffer();

    // Replace the text with a copy of `text` (which may be this buffer's own).
    void assign(const char *text);
    TextBuffer &append(const char *text);
    TextBuffer &append(const TextBuffer &other);

    // Never null: a buffer without storage reads as "".
    const char *text() const;
    int32_t length() const;

    // n fill bytes and a NUL; n <= 0 leaves the buffer without storage.
    void resizeAndFill(int32_t n, char fill);
    void release();

    // `value` in decimal, right-aligned in `width` places, blank-padded.
    void fromNumber(uint16_t value, int32_t width);

    // A copy of `other` without its leading bytes of signed value <= 32:
    // blanks, control bytes and every byte from 128 up.
    static TextBuffer withoutLeadingBlanks(const TextBuffer &other);

private:
    char *storage_ = nullptr;
};

}  // namespace tolvex
