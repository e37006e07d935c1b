/*
 * Reads JSON text in one pass by recursive descent and builds a tree of Json values that owns its
 * strings. One cursor, at_, runs through the text: value() looks at the first character and hands
 * over to the reader for that kind, object() and array() call value() again for what they contain,
 * and each reader leaves the cursor just past what it consumed. A syntax error ends the parse by
 * exception, so a caller gets a whole tree or none. Member lookup is a separate step on the
 * finished tree.
 */
#include "json.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace gdhost {

// Scans in the order of the text, so with a duplicate name the first one wins. Anything but an
// object has no members and gives null. The pointer leads into this Json and lasts only while its
// members are left alone.
const Json* Json::member(const std::string& name) const {
    for (const auto& [k, v] : members) {
        if (k == name) return &v;
    }
    return nullptr;
}

namespace {

// Keeps a view of the text, not a copy, so the text must outlive the parser.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    Json document() {
        Json v = value();
        skip_space();
        // Without this check `1 2` would pass as 1.
        if (at_ < text_.size()) fail("text after the value");
        return v;
    }

private:
    // The offset is where the cursor stands when the error is noticed: `[1 2]` fails at offset 3,
    // on the 2 found in place of a comma or bracket.
    [[noreturn]] void fail(const char* what) const {
        throw std::runtime_error(std::string("JSON: ") + what + " at offset " +
                                 std::to_string(at_));
    }

    void skip_space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    // Matches a prefix and moves only on success, so attempts can be chained. In `nullx` it takes
    // `null`, and the x left over is rejected by whoever reads on.
    bool take(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    Json value() {
        skip_space();
        if (at_ >= text_.size()) fail("missing value");
        Json v;
        const char c = text_[at_];
        if (c == '{') return object();
        if (c == '[') return array();
        if (c == '"') {
            v.kind = Json::Kind::string;
            v.text = string();
            return v;
        }
        if (take("true")) {
            v.kind = Json::Kind::boolean;
            v.boolean = true;
            return v;
        }
        if (take("false")) {
            v.kind = Json::Kind::boolean;
            return v;
        }
        if (take("null")) return v;
        // What no other branch claimed goes to number(), which also reports characters that can
        // start no value.
        return number();
    }

    Json object() {
        Json v;
        v.kind = Json::Kind::object;
        ++at_;
        skip_space();
        if (at_ < text_.size() && text_[at_] == '}') {
            ++at_;
            return v;
        }
        for (;;) {
            skip_space();
            // Also reached after a comma, so `{"a":1,}` is refused here.
            if (at_ >= text_.size() || text_[at_] != '"') fail("expected a member name");
            std::string name = string();
            skip_space();
            if (at_ >= text_.size() || text_[at_] != ':') fail("expected ':'");
            ++at_;
            v.members.emplace_back(std::move(name), value());
            skip_space();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == '}') {
                ++at_;
                return v;
            }
            fail("expected ',' or '}'");
        }
    }

    Json array() {
        Json v;
        v.kind = Json::Kind::array;
        ++at_;
        skip_space();
        if (at_ < text_.size() && text_[at_] == ']') {
            ++at_;
            return v;
        }
        for (;;) {
            // In `[1,]` value() meets the bracket and fails, which rules out a trailing comma.
            v.items.push_back(value());
            skip_space();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == ']') {
                ++at_;
                return v;
            }
            fail("expected ',' or ']'");
        }
    }

    // The first byte tells the length and each following byte carries six bits: 0xE9 becomes C3
    // A9, and 0x20AC becomes E2 82 AC.
    static void append_utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Expects the cursor on the opening quote. Bytes outside escapes are copied as they are, so
    // UTF-8 text passes through unchanged.
    std::string string() {
        ++at_;
        std::string out;
        while (at_ < text_.size() && text_[at_] != '"') {
            char c = text_[at_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) fail("unfinished escape");
            c = text_[at_++];
            switch (c) {
                case '"':
                case '\\':
                case '/': out += c; break;
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    if (at_ + 4 > text_.size()) fail("short \\u escape");
                    const std::string hex(text_.substr(at_, 4));
                    at_ += 4;
                    append_utf8(out,
                                static_cast<std::uint32_t>(std::strtoul(hex.c_str(), nullptr, 16)));
                    break;
                }
                default: fail("unknown escape");
            }
        }
        // The loop ends at a quote or at the end of the text; only the quote closes the string.
        if (at_ >= text_.size()) fail("unfinished string");
        ++at_;
        return out;
    }

    // Gathers characters that may occur in a number and leaves the grammar to strtod, which must
    // use them all: `1-2` is gathered whole, then refused because strtod stops at the minus.
    Json number() {
        const std::size_t start = at_;
        bool integral = true;
        if (at_ < text_.size() && (text_[at_] == '-' || text_[at_] == '+')) ++at_;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c >= '0' && c <= '9') {
                ++at_;
            } else if (c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+') {
                integral = false;
                ++at_;
            } else {
                break;
            }
        }
        if (at_ == start) fail("unexpected character");
        // strtod and strtoll need a terminated string, which a piece of a view is not.
        const std::string digits(text_.substr(start, at_ - start));
        Json v;
        v.kind = Json::Kind::number;
        char* end = nullptr;
        v.number = std::strtod(digits.c_str(), &end);
        if (end != digits.c_str() + digits.size()) fail("bad number");
        if (integral) {
            // strtoll reports overflow only through errno, so it is cleared first.
            // 9223372036854775808 is one too large: it stays a number, held as a double, with
            // integral false.
            errno = 0;
            const long long i = std::strtoll(digits.c_str(), &end, 10);
            if (errno == 0 && end == digits.c_str() + digits.size()) {
                v.integral = true;
                v.integer = i;
            }
        }
        return v;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

Json parse_json(std::string_view text) { return Parser(text).document(); }

}  // namespace gdhost
