// SPDX-License-Identifier: MIT
#include "text/text_buffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tolvex {

namespace {
// Texts of the library are far below this; anything longer is refused
// rather than letting the 32-bit length wrap.
constexpr size_t maxLength = 0x7FFFFFFE;
}  // namespace

TextBuffer::TextBuffer(const char *text) { assign(text); }

TextBuffer::TextBuffer(const TextBuffer &other) { assign(other.text()); }

TextBuffer &TextBuffer::operator=(const TextBuffer &other) {
    if (this != &other) assign(other.text());
    return *this;
}

TextBuffer::~TextBuffer() { std::free(storage_); }

void TextBuffer::assign(const char *text) {
    const size_t n = std::strlen(text);
    if (n > maxLength) {
        release();
        return;
    }
    char *fresh = nullptr;
    if (n > 0) {
        fresh = static_cast<char *>(std::malloc(n + 1));
        if (fresh) std::memcpy(fresh, text, n + 1);
    }
    // Freed only after the copy: `text` may point into our own storage.
    std::free(storage_);
    storage_ = fresh;
}

TextBuffer &TextBuffer::append(const char *text) {
    const size_t oldLength = storage_ ? std::strlen(storage_) : 0;
    const size_t addLength = std::strlen(text);
    if (oldLength + addLength > maxLength) {
        release();
        return *this;
    }
    char *fresh = nullptr;
    if (oldLength + addLength > 0) {
        fresh = static_cast<char *>(std::malloc(oldLength + addLength + 1));
        if (fresh) {
            if (oldLength) std::memcpy(fresh, storage_, oldLength);
            std::memcpy(fresh + oldLength, text, addLength + 1);
        }
    }
    std::free(storage_);
    storage_ = fresh;
    return *this;
}

TextBuffer &TextBuffer::append(const TextBuffer &other) { return append(other.text()); }

const char *TextBuffer::text() const { return storage_ ? storage_ : ""; }

int32_t TextBuffer::length() const {
    return storage_ ? static_cast<int32_t>(std::strlen(storage_)) : 0;
}

void TextBuffer::resizeAndFill(int32_t n, char fill) {
    std::free(storage_);
    storage_ = nullptr;
    if (n <= 0) return;
    storage_ = static_cast<char *>(std::malloc(static_cast<size_t>(n) + 1));
    if (!storage_) return;
    std::memset(storage_, fill, static_cast<size_t>(n));
    storage_[n] = '\0';
}

void TextBuffer::release() { resizeAndFill(0, ' '); }

void TextBuffer::fromNumber(uint16_t value, int32_t width) {
    // A 16-bit value has at most 5 digits; the field may be wider.
    if (width < 0) width = 0;
    if (width > 64) width = 64;
    char digits[80];
    std::snprintf(digits, sizeof digits, "%*u", static_cast<int>(width),
                  static_cast<unsigned>(value));
    assign(digits);
}

TextBuffer TextBuffer::withoutLeadingBlanks(const TextBuffer &other) {
    const char *text = other.text();
    while (*text != '\0' && static_cast<signed char>(*text) <= 32) ++text;
    return TextBuffer(text);
}

}  // namespace tolvex
