/*
 * Reads a JSON5 text into a tree of Value nodes by recursive descent. parse() runs a Reader over
 * the text: document() checks the text as a whole, value() picks the form from the first
 * character, and object() and array() call value() again one level deeper. The methods share one
 * cursor, pos_, and each expects it on the first character of what it reads and leaves it just
 * behind. The first fault throws SyntaxError, which unwinds the whole descent, so parse() returns
 * either a complete tree or nothing.
 */
#include "json5reader.h"

#include "sdk/orvane/json_escape.h"
#include "sdk/orvane/utf8_encode.h"
#include "tavlo/text/hex_digit.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <new>

namespace Steinberg::ModuleInfoLib::Json5 {
namespace {

using orvane::appendUtf8;
using tavlo::hexDigitValue;

// The first fault in the text; caught once in parse().
struct SyntaxError {
    // Points at a string literal in each throw here, so it stays valid while the stack unwinds.
    const char* message;
    size_t offset;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isIdentifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}

bool isIdentifierPart(char c) {
    return isIdentifierStart(c) || isDigit(c);
}

class Reader {
  public:
    // Keeps only a view, so the text must outlive the Reader. The tree copies its strings and does
    // not depend on the text afterwards.
    explicit Reader(std::string_view text) : text_(text) {}

    // The NUL check has to run before any reading, because peek() uses '\0' to mean the end of the
    // text.
    Value document() {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF")
            fail("a byte-order mark before the value");
        // Not even a comment may hold a NUL: no text file does.
        if (const size_t nul = text_.find('\0'); nul != std::string_view::npos)
            failAt("a NUL character", nul);
        skipSpace();
        if (atEnd())
            fail("no value");
        Value root = value(0);
        skipSpace();
        if (!atEnd())
            fail("text after the root value");
        return root;
    }

  private:
    // fail() reports the cursor; failAt() is for faults noticed after the cursor has moved past
    // the place worth showing, such as the start of a number or escape.
    [[noreturn]] void fail(const char* message) const { throw SyntaxError{message, pos_}; }
    [[noreturn]] void failAt(const char* message, size_t offset) const {
        throw SyntaxError{message, offset};
    }

    bool atEnd() const { return pos_ >= text_.size(); }
    // The '\0' given past the end is no digit, quote or bracket, so scanning loops stop there
    // without an atEnd() test of their own.
    char peek(size_t ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }
    // Moves the cursor only on a full match; a remainder shorter than word simply differs. pos_
    // must not lie beyond the end, where substr would throw an exception that parse() does not
    // catch.
    bool consume(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word)
            return false;
        pos_ += word.size();
        return true;
    }

    // Blanks and comments. Only space, tab, line feed and carriage return are blanks.
    void skipSpace() {
        while (!atEnd()) {
            const char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++pos_;
            } else if (c == '/' && peek(1) == '/') {
                // Only a line feed ends the comment, not a lone carriage return. On the last line
                // the comment may run to the end of the text.
                const size_t end = text_.find('\n', pos_ + 2);
                pos_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else if (c == '/' && peek(1) == '*') {
                const size_t end = text_.find("*/", pos_ + 2);
                if (end == std::string_view::npos)
                    fail("unterminated comment");
                pos_ = end + 2;
            } else {
                return;
            }
        }
    }

    // depth counts the enclosing objects and arrays, 0 for the root. With kMaxDepth 64, depths 0
    // to 63 are read and 64 is refused, which bounds the stack the recursion can use.
    Value value(int depth) {
        if (depth >= kMaxDepth)
            fail("nested too deeply");
        const size_t start = pos_;
        Value result;
        const char c = peek();
        if (c == '{') {
            result.type = Value::Type::Object;
            object(result, depth);
        } else if (c == '[') {
            result.type = Value::Type::Array;
            array(result, depth);
        } else if (c == '"' || c == '\'') {
            result.type = Value::Type::String;
            result.text = string();
        } else if (consume("true")) {
            // What follows the word is not looked at here: for "truex" the value is true and the
            // caller then fails on the "x".
            result.type = Value::Type::Boolean;
            result.boolean = true;
        } else if (consume("false")) {
            result.type = Value::Type::Boolean;
        } else if (consume("null")) {
            result.type = Value::Type::Null;
        } else {
            // Anything unrecognized ends up here too, and decimal() refuses it with "expected a
            // value".
            result.type = Value::Type::Number;
            number(result);
        }
        result.offset = start;
        return result;
    }

    // Keeps repeated keys as separate members in text order; judging them is left to the user of
    // the tree.
    void object(Value& result, int depth) {
        ++pos_; // '{'
        skipSpace();
        // In "{a:1,}" the comma is consumed, the loop test then sees '}' and stops. In "{,}" key()
        // meets the comma and refuses it.
        while (peek() != '}') {
            Member member;
            member.keyOffset = pos_;
            member.key = key();
            skipSpace();
            if (!consume(":"))
                fail("expected ':' after a key");
            skipSpace();
            member.value = value(depth + 1);
            result.members.push_back(std::move(member));
            skipSpace();
            if (!consume(","))
                break;
            skipSpace(); // a trailing comma may stand before '}'
        }
        // Reached after a trailing comma, an empty object or a member without a comma behind it,
        // so this one check covers the closing brace and a wrong separator.
        if (!consume("}"))
            fail("expected ',' or '}' in an object");
    }

    // Same loop as object(): "[1,]" gives one item, while "[1,,2]" fails because value() finds no
    // value at the second comma.
    void array(Value& result, int depth) {
        ++pos_; // '['
        skipSpace();
        while (peek() != ']') {
            result.items.push_back(value(depth + 1));
            skipSpace();
            if (!consume(","))
                break;
            skipSpace(); // a trailing comma may stand before ']'
        }
        if (!consume("]"))
            fail("expected ',' or ']' in an array");
    }

    // Words such as true or null are ordinary keys here, and a quoted key may be empty.
    std::string key() {
        const char c = peek();
        if (c == '"' || c == '\'')
            return string();
        if (!isIdentifierStart(c))
            fail("expected a key");
        const size_t start = pos_;
        while (isIdentifierPart(peek()))
            ++pos_;
        return std::string(text_.substr(start, pos_ - start));
    }

    // The opening quote decides which one closes, so the other kind may stand inside unescaped.
    std::string string() {
        const char quote = text_[pos_++];
        std::string out;
        for (;;) {
            if (atEnd())
                fail("unterminated string");
            const char c = text_[pos_];
            if (c == quote) {
                ++pos_;
                return out;
            }
            // Without the cast, bytes of multi-byte UTF-8 characters would be negative where char
            // is signed and would be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                fail("control character in a string");
            if (c != '\\') {
                out += c;
                ++pos_;
                continue;
            }
            // The backslash's offset is kept for error messages. The cursor then passes the escape
            // letter, so the cases below start right behind it.
            const size_t escapeStart = pos_++;
            const char e = peek();
            ++pos_;
            if (const int character = orvane::jsonEscapedCharacter(e); character >= 0) {
                out += static_cast<char>(character);
                continue;
            }
            // JSON5's own escapes beside JSON's.
            switch (e) {
            case '\'':
                out += '\'';
                break;
            case '\n':
                break; // a line continuation adds nothing
            case '\r':
                // Takes CR LF as one line break; a line feed left behind would be refused as a
                // control character on the next round.
                consume("\n");
                break;
            case 'u':
                unicodeEscape(out, escapeStart);
                break;
            default:
                failAt("unknown escape in a string", escapeStart);
            }
        }
    }

    // Builds the unit from the high digit down: 00E9 goes 0, 0, 14, 14 * 16 + 9 = 233.
    uint32_t fourHexDigits(size_t escapeStart) {
        uint32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigitValue(peek());
            if (digit < 0)
                failAt("\\u needs four hexadecimal digits", escapeStart);
            unit = unit * 16 + uint32_t(digit);
            ++pos_;
        }
        return unit;
    }

    // After "\u": one code unit, or a surrogate pair written as two escapes.
    void unicodeEscape(std::string& out, size_t escapeStart) {
        uint32_t codePoint = fourHexDigits(escapeStart);
        // Surrogate halves are not characters and have no valid UTF-8 form, so one may appear only
        // as part of a pair.
        if (codePoint >= 0xDC00 && codePoint <= 0xDFFF)
            failAt("a low surrogate without a high one", escapeStart);
        if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
            if (!consume("\\u"))
                failAt("a high surrogate without a low one", escapeStart);
            const uint32_t low = fourHexDigits(escapeStart);
            if (low < 0xDC00 || low > 0xDFFF)
                failAt("a high surrogate without a low one", escapeStart);
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, codePoint);
    }

    // The sign is taken off here for all forms and applied at the end. start includes it, so
    // errors point at the sign.
    void number(Value& result) {
        const size_t start = pos_;
        bool negative = false;
        if (peek() == '+' || peek() == '-') {
            negative = peek() == '-';
            ++pos_;
        }
        if (consume("Infinity")) {
            result.number = negative ? -HUGE_VAL : HUGE_VAL;
        } else if (consume("NaN")) {
            result.number = std::numeric_limits<double>::quiet_NaN();
        } else if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
            pos_ += 2;
            hexadecimal(result, negative, start);
        } else {
            decimal(result, negative, start);
        }
    }

    // Collects an exact 64-bit magnitude and a double side by side, so a literal too long for the
    // first still has a number.
    void hexadecimal(Value& result, bool negative, size_t start) {
        const size_t digitsStart = pos_;
        uint64_t magnitude = 0;
        bool fits = true;
        double approximate = 0.;
        for (int digit; (digit = hexDigitValue(peek())) >= 0; ++pos_) {
            // Tested before the shift: the top four bits must be clear or the shift would lose
            // them. Leading zeros therefore do not count against the size, and once false, fits
            // stays false.
            fits = fits && magnitude <= (std::numeric_limits<uint64_t>::max() >> 4);
            magnitude = (magnitude << 4) | uint64_t(digit);
            approximate = approximate * 16. + digit;
        }
        if (pos_ == digitsStart)
            failAt("a hexadecimal number without digits", start);
        setInteger(result, negative, fits, magnitude, approximate);
    }

    // Checks the grammar by hand first and converts afterwards, since from_chars alone would
    // accept forms refused here, such as "01".
    void decimal(Value& result, bool negative, size_t start) {
        const size_t digitsStart = pos_;
        while (isDigit(peek()))
            ++pos_;
        const size_t integerDigits = pos_ - digitsStart;
        // "0" and "0.5" pass; "01" and "00.5" do not.
        if (integerDigits > 1 && text_[digitsStart] == '0')
            failAt("a number with a leading zero", start);
        bool integral = true;
        size_t fractionDigits = 0;
        if (peek() == '.') {
            integral = false;
            ++pos_;
            while (isDigit(peek())) {
                ++pos_;
                ++fractionDigits;
            }
        }
        // One side of the point may be empty, as in "5." or ".5", but not both.
        if (integerDigits == 0 && fractionDigits == 0)
            failAt("expected a value", start);
        // Needed when the value is out of range for a double: 1e999 becomes infinity, 1e-999
        // becomes 0.
        bool negativeExponent = false;
        if (peek() == 'e' || peek() == 'E') {
            integral = false;
            ++pos_;
            if (peek() == '+' || peek() == '-')
                negativeExponent = text_[pos_++] == '-';
            if (!isDigit(peek()))
                failAt("an exponent without digits", start);
            while (isDigit(peek()))
                ++pos_;
        }
        // Leaves the sign out, because from_chars does not accept a leading '+'.
        const std::string_view digits = text_.substr(digitsStart, pos_ - digitsStart);
        double magnitude = 0.;
        // from_chars takes "5." and ".5"; it leaves the value alone when out of range.
        if (std::from_chars(digits.data(), digits.data() + digits.size(), magnitude).ec ==
            std::errc::result_out_of_range)
            magnitude = negativeExponent ? 0. : HUGE_VAL;
        if (!integral) {
            result.number = negative ? -magnitude : magnitude;
            return;
        }
        // Read again as an integer, since a double is exact only up to 2^53. Above 2^64 - 1 this
        // fails and only the double is kept.
        uint64_t whole = 0;
        const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), whole);
        setInteger(result, negative, parsed.ec == std::errc(), whole, magnitude);
    }

    // Always sets number, but integer only within int64_t: 0xFFFFFFFFFFFFFFFF fits the magnitude
    // and still leaves integer empty.
    static void setInteger(Value& result, bool negative, bool fits, uint64_t magnitude,
                           double approximate) {
        result.number = negative ? -approximate : approximate;
        if (!fits)
            return;
        // The negative side reaches one further, to 2^63. That magnitude has no positive int64_t
        // to negate, so it is mapped to min() directly.
        constexpr uint64_t kMaxPositive = uint64_t(std::numeric_limits<int64_t>::max());
        if (!negative && magnitude <= kMaxPositive)
            result.integer = int64_t(magnitude);
        else if (negative && magnitude <= kMaxPositive + 1)
            result.integer = magnitude == kMaxPositive + 1 ? std::numeric_limits<int64_t>::min()
                                                           : -int64_t(magnitude);
    }

    std::string_view text_;
    size_t pos_{0};
};

} // namespace

// error may be null and is left untouched on success. Running out of memory is reported at offset
// 0, as it belongs to no place in the text.
std::optional<Value> parse(std::string_view text, Error* error) {
    try {
        return Reader(text).document();
    } catch (const SyntaxError& syntax) {
        if (error)
            *error = {syntax.message, syntax.offset};
    } catch (const std::bad_alloc&) {
        if (error)
            *error = {"out of memory", 0};
    }
    return std::nullopt;
}

std::string describeOffset(std::string_view text, size_t offset) {
    size_t line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1);
}

} // namespace Steinberg::ModuleInfoLib::Json5
