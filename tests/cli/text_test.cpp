// The text helpers under the tool: numbers with a decimal point or comma,
// degree-minute-second text and packed notation in both directions, and
// the splitting of a line into fields.
#include <gtest/gtest.h>

#include <string>

#include "dms.h"
#include "fields.h"
#include "number_text.h"

namespace tolvex::cli {
namespace {

TEST(CliNumbers, ParseAcceptsOnlyPlainDecimals) {
    struct Case {
        const char *text;
        bool decimalComma, accepted;
        double value;
    } cases[] = {
        {"3544876.512", false, true, 3544876.512}, {"3544876,512", true, true, 3544876.512},
        {"+12.5", false, true, 12.5},              {"-0.25", false, true, -0.25},
        {"1e3", false, true, 1000.0},              {"3544876,512", false, false, 0},
        {"3.544.876,5", true, false, 0},           {"inf", false, false, 0},
        {"nan", false, false, 0},                  {"0x1p3", false, false, 0},
        {"", false, false, 0},                     {"12 ", false, false, 0},
        {"--1", false, false, 0},                  {"+-1", false, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        double value = 0.0;
        EXPECT_EQ(parseNumber(c.text, c.decimalComma, value), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(CliNumbers, FixedOutputWithPointOrComma) {
    std::string out;
    appendFixed(out, 544784.97524999, 4, false);
    out += ' ';
    appendFixed(out, 5710499.6458, 4, true);
    out += ' ';
    appendFixed(out, 1e300, 2, false);
    EXPECT_EQ(out.substr(0, 26), "544784.9752 5710499,6458 1");
    EXPECT_EQ(out.size(), 25u + 301u + 3u);  // 1 and 300 zeros, ".00"
}

TEST(CliDms, TextFormsReadTheSameAngle) {
    struct Case {
        const char *text;
        AngleStatus status;
        double degrees;
    } cases[] = {
        {"9\xC2\xB0" "18'55.44\"", AngleStatus::ok, 9.0 + (18 * 60 + 55.44) / 3600},
        {"9d18'55.44\"E", AngleStatus::ok, 9.0 + (18 * 60 + 55.44) / 3600},
        {"9\xC2\xB0" "18\xE2\x80\xB2" "55.44\xE2\x80\xB3", AngleStatus::ok,
         9.0 + (18 * 60 + 55.44) / 3600},
        {"9\xC2\xB0" "18'55.44", AngleStatus::ok, 9.0 + (18 * 60 + 55.44) / 3600},
        {"-0\xC2\xB0" "30'", AngleStatus::ok, -0.5},
        {"0\xC2\xB0" "30'W", AngleStatus::ok, -0.5},
        {"51\xC2\xB0" "57.5'", AngleStatus::ok, 51.0 + 57.5 / 60},
        {"9\xC2\xB0" "60'", AngleStatus::minutesOrSecondsTooLarge, 0},
        {"9\xC2\xB0" "18'60\"", AngleStatus::minutesOrSecondsTooLarge, 0},
        {"9.5\xC2\xB0" "18'", AngleStatus::malformed, 0},
        {"-9\xC2\xB0" "18'W", AngleStatus::malformed, 0},
        {"9\xC2\xB0" "18'x", AngleStatus::malformed, 0},
        {"abc", AngleStatus::malformed, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        double degrees = 0.0;
        EXPECT_EQ(parseDmsText(c.text, false, degrees), c.status);
        if (c.status == AngleStatus::ok) {
            EXPECT_NEAR(degrees, c.degrees, 1e-12);
        }
    }
}

TEST(CliDms, PackedNotationRefusesSixtyAndKeepsTheSign) {
    double degrees = 0.0;
    ASSERT_EQ(unpackDms(91855.44, degrees), AngleStatus::ok);
    EXPECT_NEAR(degrees, 9.3154, 1e-12);
    ASSERT_EQ(unpackDms(-515748.24, degrees), AngleStatus::ok);
    EXPECT_NEAR(degrees, -51.9634, 1e-12);
    EXPECT_EQ(unpackDms(96000.0, degrees), AngleStatus::minutesOrSecondsTooLarge);
    EXPECT_EQ(unpackDms(91860.0, degrees), AngleStatus::minutesOrSecondsTooLarge);
    EXPECT_EQ(unpackDms(91859.99, degrees), AngleStatus::ok);
}

TEST(CliDms, OutputRoundsOnceSoSixtySecondsNeverShow) {
    struct Case {
        double degrees;
        int decimals;
        const char *text, *packed;
    } cases[] = {
        {9.3154, 2, "9\xC2\xB0" "18'55.44\"", "91855.44"},
        {-51.9634, 2, "-51\xC2\xB0" "57'48.24\"", "-515748.24"},
        {9.0 + 59.0 / 60 + 59.999994 / 3600, 5, "9\xC2\xB0" "59'59.99999\"", "95959.99999"},
        {9.0 + 59.0 / 60 + 59.999999999 / 3600, 5, "10\xC2\xB0" "00'00.00000\"", "100000.00000"},
        {0.0 + 30.0 / 3600, 0, "0\xC2\xB0" "00'30\"", "30"},
        {-0.0000001, 2, "0\xC2\xB0" "00'00.00\"", "0.00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string text, packed;
        appendDmsText(text, c.degrees, c.decimals, false);
        appendPackedDms(packed, c.degrees, c.decimals, false);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(packed, c.packed);
    }
}

TEST(CliFields, SeparatorsQuotesAndBlanks) {
    struct Case {
        const char *line;
        char delimiter;
        std::vector<std::string> fields;
    } cases[] = {
        {"  P1  3544876.5\t5712345.1 ", blankRuns, {"P1", "3544876.5", "5712345.1"}},
        {"P1;;3,5; x ", ';', {"P1", "", "3,5", "x"}},
        {"\"a;b\";\"3,5\";9", ';', {"a;b", "3,5", "9"}},
        {"9\xC2\xB0" "18'55.44\" 51\xC2\xB0" "57'", blankRuns,
         {"9\xC2\xB0" "18'55.44\"", "51\xC2\xB0" "57'"}},
        {"a\t\tb", '\t', {"a", "", "b"}},
        {"", ',', {""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<Field> fields;
        splitFields(c.line, c.delimiter, fields);
        std::vector<std::string> texts;
        for (const Field &field : fields) texts.emplace_back(field.text(c.line));
        EXPECT_EQ(texts, c.fields);
    }
}

}  // namespace
}  // namespace tolvex::cli
