// SPDX-License-Identifier: MIT
#include "fitting/json_value.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace tolvex::fitting {

namespace {

// The length of the UTF-8 sequence at text[at] (1 to 4), or 0 where the
// bytes there are none: overlong forms, surrogates and code points beyond
// U+10FFFF are none.
std::size_t utf8Length(std::string_view text, std::size_t at) {
    // A position past the end reads as 0, which is no continuation byte, so a sequence cut off by
    // the end of the text yields 0 without a length check of its own.
    const auto byte = [&](std::size_t i) {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u;
    };
    const unsigned first = byte(0);
    const auto continuation = [&](std::size_t i) { return (byte(i) & 0xC0u) == 0x80u; };
    if (first < 0x80) return 1;
    // C0 and C1 are left out because they could only begin overlong forms of codes below 0x80; 80
    // to BF continue a sequence and cannot begin one.
    if (first >= 0xC2 && first <= 0xDF) return continuation(1) ? 2 : 0;
    if (first >= 0xE0 && first <= 0xEF) {
        const unsigned second = byte(1);
        // E0 followed by less than A0 would spell a code below 0x800, which two bytes hold; ED
        // followed by A0 or more would spell D800 to DFFF, the surrogates.
        if (first == 0xE0 && second < 0xA0) return 0;
        if (first == 0xED && second >= 0xA0) return 0;
        return continuation(1) && continuation(2) ? 3 : 0;
    }
    if (first >= 0xF0 && first <= 0xF4) {
        const unsigned second = byte(1);
        // F0 followed by less than 90 would spell a code below 0x10000, which three bytes hold; F4
        // followed by 90 or more would lie beyond 10FFFF.
        if (first == 0xF0 && second < 0x90) return 0;
        if (first == 0xF4 && second >= 0x90) return 0;
        return continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

// Writes the code in groups of six bits behind a lead byte that tells the length: U+00FC becomes
// C3 (C0 | 3) and BC (80 | 3C). It does not check the code; callers must keep surrogates and
// values above 10FFFF away.
void appendUtf8(std::string &out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A recursive descent parser with one read position, at_, shared by its methods. Each parse method
// starts on the first byte of its item and, on success, leaves at_ just behind the last. On
// failure it records a message through fail and returns false, which the callers pass straight up,
// so the message of the innermost failure is the one reported. The parser only views the text,
// which must outlive it.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<JsonValue> document(std::string &problem) {
        JsonValue value;
        skipBlanks();
        if (!parseValue(value, 0)) {
            problem = problem_;
            return std::nullopt;
        }
        skipBlanks();
        // A text holds exactly one value: "{} {}" parses its first object and then fails here.
        if (at_ != text_.size()) {
            fail("more after the JSON value");
            problem = problem_;
            return std::nullopt;
        }
        return value;
    }

private:
    // Returns false so that callers can report and leave in one statement. The message takes its
    // byte offset, counted from 0, from at_, which must therefore stand at the fault before the
    // call.
    bool fail(const std::string &what) {
        problem_ = "byte " + std::to_string(at_) + ": " + what;
        return false;
    }

    void skipBlanks() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    bool literal(std::string_view word) {
        // Near the end substr gives a shorter piece, which compares unequal. What follows the word
        // is left to the caller: "truex" passes here and fails on the x.
        if (text_.substr(at_, word.size()) != word) return fail("not a JSON value");
        at_ += word.size();
        return true;
    }

    // The first byte decides the kind. depth is the number of objects and arrays around this
    // value. Whatever begins no other kind goes to parseNumber, which refuses a stray character as
    // not a JSON value.
    bool parseValue(JsonValue &value, std::size_t depth) {
        if (at_ >= text_.size()) return fail("the text ends where a value should be");
        switch (text_[at_]) {
        case '{': return parseObject(value, depth + 1);
        case '[': return parseArray(value, depth + 1);
        case '"': value.kind = JsonValue::Kind::string; return parseString(value.text);
        case 't': value.kind = JsonValue::Kind::boolean; value.boolean = true; return literal("true");
        case 'f': value.kind = JsonValue::Kind::boolean; value.boolean = false; return literal("false");
        case 'n': value.kind = JsonValue::Kind::null; return literal("null");
        default: value.kind = JsonValue::Kind::number; return parseNumber(value.number);
        }
    }

    bool parseObject(JsonValue &value, std::size_t depth) {
        // Nested values recurse through parseValue, so this bound keeps a long run of opening
        // brackets from exhausting the call stack. The outermost container has depth 1, and
        // maxJsonDepth levels are still accepted.
        if (depth > maxJsonDepth) return fail("nested more than " + std::to_string(maxJsonDepth) + " deep");
        value.kind = JsonValue::Kind::object;
        ++at_;
        skipBlanks();
        // The empty object is settled before the loop, where a name is required on each round;
        // that is how the comma in {"a":1,} comes to be refused.
        if (at_ < text_.size() && text_[at_] == '}') {
            ++at_;
            return true;
        }
        while (true) {
            skipBlanks();
            if (at_ >= text_.size() || text_[at_] != '"') return fail("expected a name in quotes");
            const std::size_t nameAt = at_;
            std::string name;
            if (!parseString(name)) return false;
            if (value.member(name)) {
                at_ = nameAt;
                return fail("the name \"" + name + "\" occurs twice");
            }
            skipBlanks();
            if (at_ >= text_.size() || text_[at_] != ':') return fail("expected ':'");
            ++at_;
            skipBlanks();
            // The member is added first and its value parsed in place, which saves copying
            // subtrees. The reference stays valid because the nested call adds only to lists
            // inside that value, not to this one.
            value.members.push_back(JsonMember{std::move(name), JsonValue{}});
            if (!parseValue(value.members.back().second, depth)) return false;
            skipBlanks();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == '}') {
                ++at_;
                return true;
            }
            return fail("expected ',' or '}'");
        }
    }

    bool parseArray(JsonValue &value, std::size_t depth) {
        if (depth > maxJsonDepth) return fail("nested more than " + std::to_string(maxJsonDepth) + " deep");
        value.kind = JsonValue::Kind::array;
        ++at_;
        skipBlanks();
        // As with objects, only the empty array may close without a value: in [1,] the loop asks
        // for a value at the bracket and parseNumber refuses it.
        if (at_ < text_.size() && text_[at_] == ']') {
            ++at_;
            return true;
        }
        while (true) {
            skipBlanks();
            // Filled in place like an object's member. After a failure the half-built tree
            // remains, and document discards it.
            value.items.emplace_back();
            if (!parseValue(value.items.back(), depth)) return false;
            skipBlanks();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == ']') {
                ++at_;
                return true;
            }
            return fail("expected ',' or ']'");
        }
    }

    bool hexQuad(uint32_t &code) {
        // at_ never passes the end of the text, so the subtraction cannot wrap around.
        if (text_.size() - at_ < 4) return fail("a \\u escape needs four hexadecimal digits");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_ + i];
            code <<= 4;
            if (c >= '0' && c <= '9') code |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') code |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') code |= static_cast<uint32_t>(c - 'A' + 10);
            else return fail("a \\u escape needs four hexadecimal digits");
        }
        // Advanced only once all four digits have been read, so an error message names the first
        // digit's position.
        at_ += 4;
        return true;
    }

    // Decodes into out by appending, without clearing it first. The result is UTF-8 whether a
    // character came as itself or as an escape.
    bool parseString(std::string &out) {
        ++at_;  // the opening quote
        while (true) {
            if (at_ >= text_.size()) return fail("a string without its closing quote");
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) return fail("a control character in a string");
            if (c == '\\') {
                ++at_;
                if (at_ >= text_.size()) return fail("a string without its closing quote");
                // The position moves past the escape letter at once, so hexQuad starts on the
                // digits; the default case steps back to make its message point at the letter.
                const char escape = text_[at_++];
                switch (escape) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    uint32_t code = 0;
                    if (!hexQuad(code)) return false;
                    // A low surrogate is consumed only as the second half of a pair, so one met
                    // here has no partner.
                    if (code >= 0xDC00 && code <= 0xDFFF) return fail("a lone low surrogate");
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        uint32_t low = 0;
                        if (text_.substr(at_, 2) != "\\u") return fail("a lone high surrogate");
                        at_ += 2;
                        if (!hexQuad(low)) return false;
                        if (low < 0xDC00 || low > 0xDFFF) return fail("a lone high surrogate");
                        // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) +
                        // 0x200 = 0x1F600. Written singly, the halves would become byte sequences
                        // that utf8Length refuses.
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    appendUtf8(out, code);
                    break;
                }
                default: --at_; return fail("an unknown escape in a string");
                }
                continue;
            }
            // Copies one whole sequence at a time, a single byte for ASCII, so invalid bytes are
            // reported at the position where their sequence begins.
            const std::size_t length = utf8Length(text_, at_);
            if (length == 0) return fail("bytes that are not UTF-8 in a string");
            out.append(text_.substr(at_, length));
            at_ += length;
        }
    }

    bool parseNumber(double &number) {
        // The grammar first: from_chars alone would take "01", "+1", ".5", "1.".
        const std::size_t start = at_;
        // Only i moves while the grammar is checked; at_ stays on the first character until the
        // number is accepted, so errors name the number's start.
        std::size_t i = at_;
        const auto digit = [&](std::size_t k) { return k < text_.size() && text_[k] >= '0' && text_[k] <= '9'; };
        if (i < text_.size() && text_[i] == '-') ++i;
        if (!digit(i)) return fail("not a JSON value");
        // A leading zero stands alone: of "01" only the 0 is taken, and the caller then refuses
        // the 1 as something it did not expect.
        if (text_[i] == '0') ++i;
        else while (digit(i)) ++i;
        if (i < text_.size() && text_[i] == '.') {
            ++i;
            if (!digit(i)) return fail("a number without digits after its point");
            while (digit(i)) ++i;
        }
        if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
            ++i;
            if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
            if (!digit(i)) return fail("a number without digits in its exponent");
            while (digit(i)) ++i;
        }
        double value = 0.0;
        // from_chars does not depend on the locale, so the point is the decimal sign even where
        // the system writes a comma.
        const auto [end, error] =
            std::from_chars(text_.data() + start, text_.data() + i, value, std::chars_format::general);
        // Catches numbers such as 1e999. The comparison of end with i makes sure the conversion
        // used exactly the characters the grammar accepted.
        if (error != std::errc{} || end != text_.data() + i || !std::isfinite(value))
            return fail("a number beyond the range of doubles");
        number = value;
        at_ = i;
        return true;
    }

    std::string_view text_;
    // The next unread byte, at most text_.size().
    std::size_t at_ = 0;
    std::string problem_;
};

}  // namespace

// The pointer leads into members and becomes invalid when that list changes; null means there is
// no such name. Parsed objects hold no name twice, so the first match is the only one.
const JsonValue *JsonValue::member(std::string_view name) const {
    for (const auto &[key, value] : members)
        if (key == name) return &value;
    return nullptr;
}

// problem is written only on failure, when the result is empty; after success it still holds what
// it held before.
std::optional<JsonValue> parseJson(std::string_view text, std::string &problem) {
    return Parser(text).document(problem);
}

// Appends text as a quoted JSON string that is valid UTF-8 whatever bytes come in. Only quotes,
// backslashes and control characters are escaped; other characters stay readable.
void appendJsonString(std::string &out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else if (c >= 0x80) {
            const std::size_t length = utf8Length(text, at);
            if (length == 0) {
                // A byte that starts no valid sequence is taken as a code point of its own: a lone
                // FC is written as C3 BC.
                appendUtf8(out, c);  // Latin-1, as Windows-1252 writes the German letters
                ++at;
            } else {
                out.append(text.substr(at, length));
                at += length;
            }
            // Both branches above have already advanced by what they consumed; the common step at
            // the loop's end would skip one byte more.
            continue;
        } else {
            out += static_cast<char>(c);
        }
        ++at;
    }
    out += '"';
}

void appendJsonNumber(std::string &out, double value) {
    // The fewest significant digits, of 15 to 17, that read back to the
    // same bits: 3544876.512 rather than 3544876.5120000001.
    char digits[40];
    // 0.1 reads back from 15 digits, while 0.1 + 0.2 needs all 17. Seventeen digits identify any
    // finite double, so the last round is accepted without relying on the comparison.
    for (int precision = 15; precision <= 17; ++precision) {
        const auto [end, error] =
            std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, precision);
        if (error != std::errc{}) break;
        double back = 0.0;
        std::from_chars(digits, end, back, std::chars_format::general);
        if (back == value || precision == 17) {
            out.append(digits, end);
            return;
        }
    }
}

}  // namespace tolvex::fitting
