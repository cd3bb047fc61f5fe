// SPDX-License-Identifier: MIT
// How a printed line is put together from its values.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "fake_terminal.h"
#include "test_system.h"

namespace tolvex::demo {
namespace {

using testing::FakeTerminal;

TEST(PrintLine, ValuesJoinedBySingleSpacesNumbersWithFourDecimals) {
    FakeTerminal terminal;
    terminal.PrintLine();
    terminal.PrintLine({"Next", "-->"});
    terminal.PrintLine({"UTM easting:", 32327056.669149, "  UTM northing:", 5472140.14577});
    terminal.PrintLine({"zero", 0.0, "whole", 1000000000.0});
    EXPECT_EQ(terminal.lines, (std::vector<std::string>{
                                  "",
                                  "Next -->",
                                  "UTM easting: 32327056.6691   UTM northing: 5472140.1458",
                                  "zero 0.0000 whole 1000000000.0000",
                              }));
}

// The numbers must not follow regional settings that use a decimal comma.
TEST(PrintLine, DecimalPointStaysUnderACommaLocale) {
    ASSERT_TRUE(testing::switchToCommaLocale()) << "the German test locale is missing";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    FakeTerminal terminal;
    terminal.PrintLine({"x", 762552.58264});
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(terminal.lines.at(0), "x 762552.5826");
}

}  // namespace
}  // namespace tolvex::demo
