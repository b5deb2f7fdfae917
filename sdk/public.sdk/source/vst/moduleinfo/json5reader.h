#pragma once
// A JSON5 text read into a tree of values, with the JSON5 forms the SDK's module-information
// files use and its reader accepts: // and /* */ comments, trailing commas, unquoted keys,
// single-quoted strings, line continuations in strings, hexadecimal numbers, a leading "+",
// a leading or trailing decimal point, Infinity and NaN. Everything else in the text is
// refused: a byte-order mark, a NUL, control characters inside strings, other escapes,
// anything after the root value. Outside input: never throws. Any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Steinberg::ModuleInfoLib::Json5 {

struct Member;

struct Value {
    enum class Type { Null, Boolean, Number, String, Array, Object };

    Type type{Type::Null};
    bool boolean{false};
    // Number: its value; integer also when the literal is an integer (decimal or hexadecimal,
    // no fraction or exponent) that fits 64 bits.
    double number{0.};
    std::optional<int64_t> integer;
    std::string text;            // String: the unescaped UTF-8 text
    std::vector<Value> items;    // Array
    std::vector<Member> members; // Object, in the text's order (keys may repeat)
    size_t offset{0};            // where the value starts in the text
};

struct Member {
    std::string key;
    size_t keyOffset{0};
    Value value;
};

struct Error {
    std::string message;
    size_t offset{0};
};

// Deeper nesting than this is refused (the reader recurses once per level).
constexpr int kMaxDepth = 64;

// The root value, or nothing with the first error in error (when given).
std::optional<Value> parse(std::string_view text, Error* error);

// "line L, column C" of a byte offset in text, both counted from 1.
std::string describeOffset(std::string_view text, size_t offset);

} // namespace Steinberg::ModuleInfoLib::Json5
