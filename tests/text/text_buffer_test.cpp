// SPDX-License-Identifier: MIT
#include "text/text_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvex {
namespace {

TEST(TextBuffer, NewBufferReadsAsEmptyTextAtValidAddress) {
    TextBuffer empty;
    ASSERT_NE(empty.text(), nullptr);
    EXPECT_STREQ(empty.text(), "");
    EXPECT_EQ(empty.length(), 0);
}

TEST(TextBuffer, AppendsJoinWithoutSeparators) {
    TextBuffer version;
    version.append("3.00").append(" C++ ").append("x64");
    EXPECT_STREQ(version.text(), "3.00 C++ x64");
    EXPECT_EQ(version.length(), 12);
}

TEST(TextBuffer, AssignAndAppendOfOwnTextBehaveAsIfCopiedFirst) {
    TextBuffer text("ab");
    text.append(text);
    EXPECT_STREQ(text.text(), "abab");
    text.append(text.text() + 1);  // a pointer into its own storage
    EXPECT_STREQ(text.text(), "ababbab");
    text.assign(text.text() + 4);
    EXPECT_STREQ(text.text(), "bab");
}

TEST(TextBuffer, CopiesNeverShareStorage) {
    TextBuffer original("DHDN90");
    TextBuffer copy(original);
    original.assign("ETRS89");
    EXPECT_STREQ(copy.text(), "DHDN90");
    copy = original;
    EXPECT_NE(copy.text(), original.text());
    EXPECT_STREQ(copy.text(), "ETRS89");
}

TEST(TextBuffer, FromNumberPadsToWidthAndKeepsExtraDigits) {
    struct Case {
        uint16_t value;
        int32_t width;
        const char *expected;
    } const cases[] = {
        {0, 5, "    0"}, {13, 5, "   13"}, {65535, 5, "65535"}, {65535, 3, "65535"}, {7, 0, "7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        TextBuffer text;
        text.fromNumber(c.value, c.width);
        EXPECT_STREQ(text.text(), c.expected);
    }
}

TEST(TextBuffer, LeadingBlanksControlAndHighBytesAreRemoved) {
    struct Case {
        const char *input;
        const char *expected;
    } const cases[] = {
        {"    0", "0"},
        {"\t\r\n 13 Byte", "13 Byte"},
        {"\xC8" "abc", "abc"},       // code 200 reads as a negative signed byte
        {"\xE4\xF6x \xFC", "x \xFC"},  // only the leading run goes
        {" \x01\x7F", "\x7F"},       // DEL (127) stops the removal
        {"   ", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        const TextBuffer stripped = TextBuffer::withoutLeadingBlanks(TextBuffer(c.input));
        EXPECT_STREQ(stripped.text(), c.expected);
    }
}

TEST(TextBuffer, ResizeFillAndRelease) {
    TextBuffer text;
    text.resizeAndFill(3, '*');
    EXPECT_STREQ(text.text(), "***");
    text.resizeAndFill(-1, '*');
    EXPECT_STREQ(text.text(), "");
    text.release();  // releasing a buffer without storage frees nothing
    EXPECT_EQ(text.length(), 0);
    text.append("");
    EXPECT_STREQ(text.text(), "");
}

}  // namespace
}  // namespace tolvex
