// SPDX-License-Identifier: MIT
// JSON as the fit file needs it (RFC 8259), read strictly and written
// exactly: a file damaged or edited by hand is refused at the byte where
// it stops being JSON, never read in part.  Refused: anything after the
// value, duplicate names in an object, bytes that are not UTF-8 in a
// string, control characters, lone surrogates, numbers beyond the doubles,
// nesting beyond `maxJsonDepth`.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvex::fitting {

inline constexpr std::size_t maxJsonDepth = 64;

struct JsonMember;

struct JsonValue {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    double number = 0.0;
    std::string text;                                       // a string, UTF-8
    std::vector<JsonValue> items;                           // an array
    std::vector<JsonMember> members;                        // an object, in order

    // The member `name` of an object, or null.
    const JsonValue *member(std::string_view name) const;
};

// A name and its value.  Not a std::pair: clang checks a pair's members
// for default construction where JsonValue is still incomplete.
struct JsonMember {
    std::string first;
    JsonValue second;
};

// All of `text` as one JSON value; none, with `problem` saying what and at
// which byte (from 0), where it is not.
std::optional<JsonValue> parseJson(std::string_view text, std::string &problem);

// `text` as a JSON string, quoted and escaped.  Bytes that are not UTF-8
// are taken as Windows-1252, the other encoding of German files.
void appendJsonString(std::string &out, std::string_view text);
// A finite double in the fewest significant digits (at most 17) that read
// back give its bits.
void appendJsonNumber(std::string &out, double value);

}  // namespace tolvex::fitting
