// SPDX-License-Identifier: MIT
// Doubles as text for the tests that compare the tool's output: the
// shortest text that reads back to the same double, and 17 fixed decimals
// as the tool writes them with -p 17.
#pragma once

#include <charconv>
#include <string>

namespace tolvex::testing {

inline std::string shortest(double value) {
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

inline std::string fixed17(double value) {
    char buffer[400];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value,
                                             std::chars_format::fixed, 17).ptr);
}

}  // namespace tolvex::testing
