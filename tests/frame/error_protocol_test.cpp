// SPDX-License-Identifier: MIT
// The error and result-text protocol of the exports: one last error per
// process, reset by reading it, and texts handed into caller-owned buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/emulation.h"
#include "support/fresh_library.h"
#include "support/test_pages.h"
#include "tolvex.h"

namespace tolvex::testing {
namespace {

class ErrorProtocol : public FreshLibrary {
protected:
    std::string lastErrorText() {
        char *text = buffer;
        EXPECT_EQ(geterrorcode(&text), 1);
        return buffer;
    }
    // A failing transformation: easting above the range limit.
    void failWithError6() {
        double x = 1, y = 1;
        ASSERT_EQ(coordtransbeta(130000000.5, 0, 6, 163, 0, 0, &x, &y, 6, 163, 0, 0), 0);
    }
    void succeed() {
        double x = 0, y = 0;
        ASSERT_EQ(coordtransbeta(9, 50, 6, 163, 0, 0, &x, &y, 6, 163, 0, 0), 1);
    }

    char buffer[TOLVEX_TEXT_BUFFER_SIZE] = {};
};

const char noError[] = "Kein Fehler";
const char invalidCoordinates[] = "Ung\xFCltige Koordinaten";

TEST_F(ErrorProtocol, NoErrorRightAfterLoad) { EXPECT_EQ(lastErrorText(), noError); }

TEST_F(ErrorProtocol, ReadingTheErrorResetsIt) {
    failWithError6();
    EXPECT_EQ(lastErrorText(), invalidCoordinates);
    EXPECT_EQ(lastErrorText(), noError);
}

TEST_F(ErrorProtocol, SuccessLeavesAnEarlierErrorReported) {
    failWithError6();
    succeed();
    EXPECT_EQ(lastErrorText(), invalidCoordinates);
}

TEST_F(ErrorProtocol, EveryCodeHasItsExactWindows1252Text) {
    struct Case {
        uint16_t code;
        const char *text;
    } const cases[] = {
        {0, "Kein Fehler"},
        {1, "X-Koordinate zu klein oder zu gro\xDF"},
        {2, "Y-coordinate zu klein oder zu gro\xDF"},
        {6, "Ung\xFCltige Koordinaten"},
        {8, "Gew\xE4hltes Streifensystem weicht mehr als 3 Streifen ab"},
        {9, "Ung\xFCltiges geod\xE4tisches Bezugssystem"},
        {12, "Ung\xFCltiges Koordinatensystem"},
        {14, "Geographische Koordinate falsch (Min. oder Sek. >= 60)"},
        {18, "Memory-Problem"},
        {19, "Datei kann nicht ge\xF6" "ffnet werden, fehlt oder ist defekt"},
        {20, "Fehler beim Lesen aus einer Datei"},
        {23, "NTv2 Gitterdatei nicht initialisiert"},
        {24, "Koordinate au\xDF" "erhalb des Bereichs der NTv2 Gitterdatei"},
        {25, "NTv2 Gitterdatei passt nicht zu Bezugssystemen"},
        {3, "Nicht definierter Fehler"},
        {104, "Nicht definierter Fehler"},
        {65535, "Nicht definierter Fehler"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        libraryState.lastError = c.code;
        EXPECT_EQ(lastErrorText(), c.text);
    }
}

TEST_F(ErrorProtocol, NullVersionBufferReportsNeededSize13) {
    char *none = nullptr;
    EXPECT_EQ(getdllversion(&none), 0);
    EXPECT_EQ(lastErrorText(),
              "Allokierter Speicherplatz muss mindestens 13 Byte gro\xDF sein");
}

TEST_F(ErrorProtocol, FailedErrorCopyLosesTheEarlierErrorAndReports103) {
    failWithError6();
    char *none = nullptr;
    EXPECT_EQ(geterrorcode(&none), 0);
    // "Ungültige Koordinaten" and its NUL: 22 bytes.
    EXPECT_EQ(lastErrorText(),
              "Allokierter Speicherplatz muss mindestens 22 Byte gro\xDF sein");
    EXPECT_EQ(lastErrorText(), noError);
}

// A null char** (no variable holding a buffer pointer at all) is a buffer
// that cannot be written, not a crash.
TEST_F(ErrorProtocol, NullAddressOfTheBufferPointerFailsWith103) {
    char *text = buffer;
    ASSERT_EQ(getauthor(&text), 1);
    const std::string authorSize = std::to_string(std::strlen(buffer) + 1);
    const struct {
        const char *name;
        int32_t (*call)(char **);
        std::string neededSize;
    } cases[] = {
        {"getauthor", getauthor, authorSize},
        {"getdllversion", getdllversion, "13"},
        // Fails as with any unwritable buffer: the earlier error 6 is lost.
        {"geterrorcode", geterrorcode, "22"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        failWithError6();
        EXPECT_EQ(c.call(nullptr), 0);
        EXPECT_EQ(libraryState.lastError, 103);
        EXPECT_EQ(lastErrorText(), "Allokierter Speicherplatz muss mindestens " + c.neededSize +
                                       " Byte gro\xDF sein");
        EXPECT_EQ(lastErrorText(), noError);
    }
}

TEST_F(ErrorProtocol, ReadOnlyAndTooShortBuffersAreRefusedUntouched) {
    TOLVEX_SKIP_WITHOUT_KERNEL_MEMORY_PROBES();
    TestPages testPages(2);
    ASSERT_NE(testPages.base(), nullptr);
    char *const pages = testPages.base();
    const size_t pageSize = testPages.pageSize();
    std::memset(pages, 'q', 2 * pageSize);
    ASSERT_TRUE(testPages.setAccess(1, TestPages::Access::readOnly));

    char *readOnly = pages + pageSize;
    EXPECT_EQ(getauthor(&readOnly), 0);
    EXPECT_EQ(readOnly[0], 'q');

    char *twelveBeforeTheEnd = pages + pageSize - 12;  // the version needs 13
    EXPECT_EQ(getdllversion(&twelveBeforeTheEnd), 0);
    EXPECT_EQ(twelveBeforeTheEnd[0], 'q');
    char *thirteenBeforeTheEnd = pages + pageSize - 13;
    EXPECT_EQ(getdllversion(&thirteenBeforeTheEnd), 1);
    EXPECT_STREQ(thirteenBeforeTheEnd, sizeof(void *) == 8 ? "3.00 C++ x64" : "3.00 C++ x86");

    EXPECT_EQ(lastErrorText(),
              "Allokierter Speicherplatz muss mindestens 13 Byte gro\xDF sein");
}

TEST_F(ErrorProtocol, VersionAndAuthorTexts) {
    char *text = buffer;
    EXPECT_EQ(getdllversion(&text), 1);
    EXPECT_STREQ(buffer, sizeof(void *) == 8 ? "3.00 C++ x64" : "3.00 C++ x86");

    EXPECT_EQ(getauthor(&text), 1);
    const std::string author = buffer;
    EXPECT_EQ(author.substr(0, author.find("\r\n")),
              sizeof(void *) == 8 ? "TOLVEX64 3.00" : "TOLVEX32 3.00");
    size_t lines = 1;
    for (size_t at = author.find("\r\n"); at != std::string::npos; at = author.find("\r\n", at + 2))
        ++lines;
    EXPECT_EQ(lines, 5u);
    EXPECT_NE(author.substr(author.size() - 2), "\r\n");
    EXPECT_EQ(author.find('\n'), author.find("\r\n") + 1);  // no bare line feeds
    // The second line grants the rights: the licence must be named there.
    const size_t second = author.find("\r\n") + 2;
    EXPECT_EQ(author.substr(second, author.find("\r\n", second) - second),
              "Copyright (c) 2026 the Tolvex authors, MIT License");
}

TEST_F(ErrorProtocol, SwitchesAlwaysAnswerTrue) {
    for (int32_t flag : {5, 0, 1, 1, -1, 0}) {
        SCOPED_TRACE(flag);
        EXPECT_EQ(setmultithreading(flag), 1);
        EXPECT_EQ(libraryState.multithreading, flag != 0);
        EXPECT_EQ(setstaticuse(flag), 1);
        EXPECT_EQ(libraryState.transformer().alwaysRecompute(), flag == 0);
    }
    EXPECT_EQ(lastErrorText(), noError);
}

}  // namespace
}  // namespace tolvex::testing
