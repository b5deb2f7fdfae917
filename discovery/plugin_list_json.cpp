/*
 * Reads the text of a plug-in list in one forward pass, without building a document tree: fields
 * go straight from the characters into a PluginListContents. parse() walks the top-level object
 * and hands the items of its three known arrays to a record reader each; these share members() and
 * scalar(), which advance one common cursor. Two kinds of trouble are kept apart: broken syntax
 * ends the whole parse with no result, while a wrongly typed field inside a record costs at most
 * that record. The entry counts of the bundle records are compared last, because that needs both
 * arrays complete.
 */
#include "discovery/plugin_list_json.h"

#include "sdk/orvane/json_escape.h"
#include "sdk/orvane/utf8_encode.h"
#include "tavlo/text/hex_digit.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace {

// Deeper nesting than this is not a list file; stopping keeps hostile text from exhausting the
// stack.
constexpr int kMaxDepth = 64;

// What a scalar value was, for the record fields.
struct Scalar {
    // Other also stands for well-formed values the records cannot use: null, an array, an object,
    // a fraction, an integer out of range. text has a meaning only for String and integer only for
    // Integer, so kind is tested first.
    enum class Kind { Other, String, True, False, Integer } kind = Kind::Other;
    std::string text;
    long long integer = 0;
};

// Serves one text: the cursor does not go back to the start, so parse() is called once and
// parsedObject() after it. The parser only views the text, which has to outlive it.
class ListParser {
  public:
    explicit ListParser(std::string_view text) : text_(text) {}

    // Gives nothing for text that does not start with an object, for a syntax error anywhere in
    // that object, and for an object without a "plugins" array; parsedObject() tells the last case
    // from the others. Reading stops at the closing brace, so what follows it is not looked at.
    std::optional<PluginListContents> parse() {
        skipSpace();
        if (!take('{'))
            return std::nullopt;
        PluginListContents contents;
        bool hasPlugins = false;
        if (!members([&](const std::string& key) {
                if (key == "plugins") {
                    // A repeated key starts its array afresh, so the last one wins, as it does for
                    // "bundles" and "skipped". hasPlugins is overwritten too: a later "plugins": 5
                    // leaves no list at all.
                    contents.entries.clear();
                    contents.damagedEntries.clear();
                    entryIndex_ = 0;
                    arrayOf([&] { return entry(contents); }, hasPlugins);
                    // The result of arrayOf() is not used above, but a failure inside it has
                    // cleared ok_; returning that makes members() stop.
                    return ok_;
                }
                if (key == "bundles") {
                    contents.stamps.clear();
                    entryCounts_.clear();
                    bool isArray = false;
                    arrayOf([&] { return bundle(contents); }, isArray);
                    return ok_;
                }
                if (key == "unsaved") {
                    Scalar value;
                    if (!scalar(value, 1))
                        return false;
                    contents.unsavedReason = stringOf(value);
                    return true;
                }
                if (key == "version") {
                    Scalar value;
                    if (!scalar(value, 1))
                        return false;
                    contents.version = value.kind == Scalar::Kind::Integer ? value.integer : 0;
                    return true;
                }
                if (key == "skipped") {
                    contents.skipped.clear();
                    bool isArray = false;
                    arrayOf([&] { return skipped(contents); }, isArray);
                    return ok_;
                }
                // An unknown key is passed over, yet its value must still be well formed, or the
                // whole parse fails.
                return skipValue(1);
            }))
            return std::nullopt;
        // Set once the closing brace is reached, and before the test for "plugins":
        // parseListFile() turns to the backup when this stays false, but not for a complete object
        // that merely has no list.
        parsedObject_ = true;
        if (!hasPlugins)
            return std::nullopt;
        noteMiscountedBundles(contents);
        return contents;
    }

    bool parsedObject() const { return parsedObject_; }

  private:
    // ---- records ------------------------------------------------------------------------

    bool entry(PluginListContents& contents) {
        // Counted for every item, object or not, so a message gives the zero-based place in the
        // array: in [{...}, 7, {...}] the 7 is "entry 1".
        const size_t index = entryIndex_++;
        if (!peekIs('{')) {
            // Not an object: no entry, as the settings reader gives none; but said.
            contents.damagedEntries.push_back("entry " + std::to_string(index) +
                                              " is not an object");
            // The number is the nesting depth: 1 for a top-level value, 2 for an array item, 3 for
            // a field of a record.
            return skipValue(2);
        }
        ++pos_;
        VST3PluginInfo info;
        std::string wrongKey; // the first known key whose value has the wrong type
        // A wrong type is only noted and the object is read on to its end: the cursor has to come
        // to rest behind it, and "path", needed for the message, may follow the faulty key. The
        // first faulty key is the one named.
        auto text = [&](Scalar& value, const std::string& key, std::string& into) {
            if (value.kind != Scalar::Kind::String && wrongKey.empty())
                wrongKey = key;
            into = stringOf(value);
        };
        auto flag = [&](const Scalar& value, const std::string& key, bool& into) {
            if (value.kind != Scalar::Kind::True && value.kind != Scalar::Kind::False &&
                wrongKey.empty())
                wrongKey = key;
            into = value.kind == Scalar::Kind::True;
        };
        if (!members([&](const std::string& key) {
                Scalar value;
                if (!scalar(value, 3))
                    return false;
                // A missing key is not damage: its field keeps the default, so an entry without
                // "isFX" reads as false.
                if (key == "name")
                    text(value, key, info.name);
                else if (key == "id")
                    text(value, key, info.id);
                else if (key == "path")
                    text(value, key, info.path);
                else if (key == "pluginName")
                    text(value, key, info.pluginName);
                else if (key == "isFX")
                    flag(value, key, info.isFX);
                else if (key == "discardable")
                    flag(value, key, info.discardable);
                else
                    traitKey(key, value, info.traits);
                return true;
            }))
            return false;
        // The entry is dropped but the parse goes on, so one bad entry does not cost the others. A
        // "path" that is itself of the wrong type reads as empty and gives no bundle to mark here;
        // the count check can still find that bundle through its record.
        if (!wrongKey.empty()) {
            contents.damagedEntries.push_back("entry " + std::to_string(index) + " (" +
                                              (info.path.empty() ? "no path" : info.path) +
                                              ") holds \"" + wrongKey + "\" of the wrong type");
            if (!info.path.empty())
                contents.damagedBundles.insert(info.path);
            return true;
        }
        contents.entries.push_back(std::move(info));
        return true;
    }

    // The keys the loader child's probe adds; other keys are passed over.
    static void traitKey(const std::string& key, Scalar& value, EffectTraits& traits) {
        // These keys do not damage an entry: a wrong type falls back to false, an empty text or 0,
        // so "latency": "x" reads as 0.
        if (key == "probed")
            traits.probed = value.kind == Scalar::Kind::True;
        else if (key == "probeError")
            traits.probeError = stringOf(value);
        else if (key == "vendor")
            traits.vendor = stringOf(value);
        else if (key == "subCategories")
            traits.subCategories = stringOf(value);
        else if (key == "layouts")
            traits.layouts = layoutsFromText(stringOf(value));
        else if (key == "sidechain")
            traits.sidechainChannels = smallCount(value);
        else if (key == "latency")
            traits.latencySamples = smallCount(value);
        else if (key == "blockFrames")
            traits.fixedBlockFrames = smallCount(value);
        else if (key == "editor")
            traits.hasEditor = value.kind == Scalar::Kind::True;
        else if (key == "params")
            traits.parameterCount = smallCount(value);
        else if (key == "programs")
            traits.programCount = smallCount(value);
    }

    // A count as an int: anything negative, too large or not an integer reads as 0.
    static int smallCount(const Scalar& value) {
        // The bound is the largest 32-bit int: 2147483647 is kept, 2147483648 becomes 0, and the
        // cast below cannot change the value.
        if (value.kind != Scalar::Kind::Integer || value.integer < 0 || value.integer > 0x7fffffff)
            return 0;
        return static_cast<int>(value.integer);
    }

    // A bundle record counts its entries; a different count in the file means an entry was
    // lost or moved to another path, and the bundle's stamp no longer vouches for its entries.
    void noteMiscountedBundles(PluginListContents& contents) const {
        if (entryCounts_.empty())
            return;
        std::unordered_map<std::string, long long> found;
        // Repeats are counted as well, since dropDuplicateEntries() runs only after the parse.
        // Entries dropped as damaged are absent here and make their bundle fall short.
        for (const VST3PluginInfo& info : contents.entries)
            ++found[info.path];
        for (const auto& [path, count] : entryCounts_) {
            auto held = found.find(path);
            const long long actual = held == found.end() ? 0 : held->second;
            // If a record counts 3 entries and one of them now carries another path, 2 are found
            // and the bundle is marked. The other path is marked too when it has a record with a
            // count, as it now holds one too many.
            if (actual == count || contents.stamps.count(path) == 0)
                continue;
            contents.damagedBundles.insert(path);
            contents.damagedEntries.push_back(path + " has " + std::to_string(actual) +
                                              " entries where its record counts " +
                                              std::to_string(count));
        }
    }

    // path plus a stamp; the stamp is known only with an integer "size".
    template <typename Extra>
    bool stampedRecord(std::string& path, BundleStamp& stamp, Extra&& extra) {
        // An item that is not an object is passed over as a success. The path then stays empty,
        // and both callers store nothing for an empty path.
        if (!peekIs('{'))
            return skipValue(2);
        ++pos_;
        bool hasSize = false;
        // Collected in locals because the keys may come in any order and the stamp is set only as
        // a whole. probe starts at 0 instead of BundleStamp's default, so a record without "probe"
        // is not taken for one of the current probe version.
        long long mtime = 0, size = -1;
        int probe = 0;
        if (!members([&](const std::string& key) {
                Scalar value;
                if (!scalar(value, 3))
                    return false;
                if (key == "path")
                    path = stringOf(value);
                else if (key == "mtime")
                    mtime = value.kind == Scalar::Kind::Integer ? value.integer : 0;
                else if (key == "size") {
                    hasSize = value.kind == Scalar::Kind::Integer;
                    size = hasSize ? value.integer : -1;
                } else if (key == "probe")
                    probe = smallCount(value);
                else
                    extra(key, value);
                return true;
            }))
            return false;
        // Otherwise the caller's stamp keeps size -1, which BundleStamp's comparison never
        // matches, so the bundle counts as changed.
        if (hasSize)
            stamp = BundleStamp{mtime, size, probe};
        return true;
    }

    bool bundle(PluginListContents& contents) {
        std::string path;
        BundleStamp stamp;
        long long entries = -1; // lists of older scanners do not count
        if (!stampedRecord(path, stamp, [&](const std::string& key, Scalar& value) {
                if (key == "entries" && value.kind == Scalar::Kind::Integer && value.integer >= 0)
                    entries = value.integer;
            }))
            return false;
        if (!path.empty()) {
            // A later record for the same path replaces the earlier one, count included. If the
            // later one has no count, the old count is erased, or the entries would be measured
            // against a record that no longer applies.
            contents.stamps[path] = stamp;
            if (entries >= 0)
                entryCounts_[path] = entries;
            else
                entryCounts_.erase(path);
        }
        return true;
    }

    bool skipped(PluginListContents& contents) {
        SkippedBundle record;
        if (!stampedRecord(record.path, record.stamp, [&](const std::string& key, Scalar& value) {
                if (key == "reason")
                    record.reason = stringOf(value);
            }))
            return false;
        if (!record.path.empty())
            contents.skipped.push_back(std::move(record));
        return true;
    }

    // Moves the text out of value, so it can be asked for once.
    static std::string stringOf(Scalar& value) {
        return value.kind == Scalar::Kind::String ? std::move(value.text) : std::string();
    }

    // ---- structure ----------------------------------------------------------------------

    // After "{": key/value pairs until "}", member(key) reading each value.
    template <typename Member> bool members(Member&& member) {
        // member(key) is called with the cursor on the first character of the value and must
        // consume exactly that value. A comma has to be followed by another key, so {"a": 1,}
        // fails.
        skipSpace();
        if (take('}'))
            return true;
        for (;;) {
            skipSpace();
            std::string key;
            if (!string(key))
                return fail();
            skipSpace();
            if (!take(':'))
                return fail();
            skipSpace();
            if (!member(key))
                return fail();
            skipSpace();
            if (take(','))
                continue;
            if (take('}'))
                return true;
            return fail();
        }
    }

    // An array whose items element() reads; isArray tells whether there was one. A value of
    // another type is passed over.
    template <typename Element> bool arrayOf(Element&& element, bool& isArray) {
        // skipValue() calls this only when it sees '[', so this branch is reached just for
        // top-level keys, which is why the depth is a fixed 1.
        if (!peekIs('[')) {
            isArray = false;
            return skipValue(1);
        }
        ++pos_;
        isArray = true;
        skipSpace();
        if (take(']'))
            return true;
        for (;;) {
            skipSpace();
            if (!element())
                return fail();
            skipSpace();
            if (take(','))
                continue;
            if (take(']'))
                return true;
            return fail();
        }
    }

    // A string, true, false, an integer; anything else is passed over as Other.
    bool scalar(Scalar& value, int depth) {
        if (pos_ >= text_.size())
            return fail();
        const char c = text_[pos_];
        if (c == '"') {
            value.kind = Scalar::Kind::String;
            return string(value.text) || fail();
        }
        if (literal("true")) {
            value.kind = Scalar::Kind::True;
            return true;
        }
        if (literal("false")) {
            value.kind = Scalar::Kind::False;
            return true;
        }
        if (c == '-' || (c >= '0' && c <= '9'))
            return number(value);
        // This leaves kind at Other, so null under a known entry key such as "name" counts as a
        // wrong type.
        return skipValue(depth);
    }

    bool skipValue(int depth) {
        // Under an unknown top-level key 64 nested arrays are still passed over, and a 65th fails
        // the parse. Each level recurses through members() or arrayOf(), so the limit holds only
        // while depth + 1 is handed down.
        if (depth > kMaxDepth || pos_ >= text_.size())
            return fail();
        const char c = text_[pos_];
        if (c == '"') {
            std::string ignored;
            return string(ignored) || fail();
        }
        if (c == '{') {
            ++pos_;
            return members([&](const std::string&) { return skipValue(depth + 1); });
        }
        if (c == '[') {
            bool isArray;
            return arrayOf([&] { return skipValue(depth + 1); }, isArray);
        }
        if (literal("true") || literal("false") || literal("null"))
            return true;
        if (c == '-' || (c >= '0' && c <= '9')) {
            Scalar ignored;
            return number(ignored);
        }
        return fail();
    }

    bool number(Scalar& value) {
        const size_t start = pos_;
        if (text_[pos_] == '-')
            ++pos_;
        const size_t digits = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
            ++pos_;
        if (pos_ == digits)
            return fail();
        bool integral = true;
        if (pos_ < text_.size() && text_[pos_] == '.') {
            integral = false;
            ++pos_;
            const size_t fraction = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
                ++pos_;
            if (pos_ == fraction)
                return fail();
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            integral = false;
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-'))
                ++pos_;
            const size_t exponent = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9')
                ++pos_;
            if (pos_ == exponent)
                return fail();
        }
        // The syntax is valid from here on, so every return is true and kind alone says whether
        // the value is usable. An exponent rules it out even for a whole number: 1e3 is Other.
        value.kind = Scalar::Kind::Other;
        if (!integral)
            return true; // not an integer this list writes
        // Up to the magnitude of a 64-bit signed integer; a longer number is no stamp.
        unsigned long long magnitude = 0;
        const unsigned long long limit = 9223372036854775807ULL;
        for (size_t at = digits; at < pos_; ++at) {
            const unsigned digit = static_cast<unsigned>(text_[at] - '0');
            // Tested before multiplying, so magnitude cannot wrap. With magnitude
            // 922337203685477580 a next digit 7 gives exactly the limit and passes; for 8 the
            // quotient is 922337203685477579, and the number stays Other.
            if (magnitude > (limit - digit) / 10)
                return true;
            magnitude = magnitude * 10 + digit;
        }
        value.kind = Scalar::Kind::Integer;
        // Negating after the cast cannot overflow, as magnitude is at most the limit. The lowest
        // 64-bit value, one further from zero, therefore reads as Other.
        value.integer = text_[start] == '-' ? -static_cast<long long>(magnitude)
                                            : static_cast<long long>(magnitude);
        return true;
    }

    // A quoted string with its escapes decoded into out.
    bool string(std::string& out) {
        // Failures in here return false without touching ok_; the callers follow with fail().
        if (!take('"'))
            return false;
        out.clear();
        for (;;) {
            // A run without escapes is copied in one piece, bytes as they stand: neither UTF-8 nor
            // raw line breaks are checked.
            const size_t run = pos_;
            while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\\')
                ++pos_;
            out.append(text_.substr(run, pos_ - run));
            if (pos_ >= text_.size())
                return false;
            // Steps over whatever ended the run: a quote closes the string, a backslash leads to
            // its escape letter.
            if (text_[pos_++] == '"')
                return true;
            if (pos_ >= text_.size())
                return false;
            const char escape = text_[pos_++];
            if (escape == 'u') {
                if (!unicodeEscape(out))
                    return false;
            } else if (const int character = orvane::jsonEscapedCharacter(escape); character >= 0) {
                out += static_cast<char>(character);
            } else {
                return false;
            }
        }
    }

    bool hex4(uint32_t& value) {
        // The subtraction cannot wrap, because pos_ is at most the text's size.
        if (text_.size() - pos_ < 4)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = tavlo::hexDigitValue(text_[pos_++]);
            if (digit < 0)
                return false;
            value = value << 4 | static_cast<uint32_t>(digit);
        }
        return true;
    }

    // After "\u": one code point, a surrogate pair joined; a lone surrogate becomes U+FFFD.
    bool unicodeEscape(std::string& out) {
        uint32_t code;
        if (!hex4(code))
            return false;
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (code >= 0xD800 && code <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
            const size_t mark = pos_;
            pos_ += 2;
            uint32_t low;
            if (hex4(low) && low >= 0xDC00 && low <= 0xDFFF)
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            else
                pos_ = mark;
        }
        if (code >= 0xD800 && code <= 0xDFFF)
            code = 0xFFFD;
        orvane::appendUtf8(out, code);
        return true;
    }

    // ---- lexing -------------------------------------------------------------------------

    void skipSpace() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++pos_;
            } else if (c == '/' && text_.substr(pos_, 2) == "//") {
                const size_t end = text_.find('\n', pos_);
                pos_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else if (c == '/' && text_.substr(pos_, 2) == "/*") {
                const size_t end = text_.find("*/", pos_ + 2);
                pos_ = end == std::string_view::npos ? text_.size() : end + 2;
            } else {
                return;
            }
        }
    }

    bool take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool peekIs(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    // Compares only the word's own length: for "truex" it succeeds, and the parse fails at the x,
    // where a comma or closing bracket is expected.
    bool literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word)
            return false;
        pos_ += word.size();
        return true;
    }
    // ok_ is never set back to true, so a failure deep inside an array still reaches parse() after
    // the array's own result was passed by.
    bool fail() {
        ok_ = false;
        return false;
    }

    std::string_view text_;
    // Never beyond text_.size(): substr() throws for a larger start, and several tests call it
    // without checking first.
    size_t pos_ = 0;
    size_t entryIndex_ = 0;                                  // of the next "plugins" item
    std::unordered_map<std::string, long long> entryCounts_; // "entries" of bundle records
    bool ok_ = true;
    bool parsedObject_ = false;
};

} // namespace

// isObject may be null. It is written whether or not a list is returned, so a caller can tell
// unreadable text from an object without "plugins".
std::optional<PluginListContents> parsePluginListText(std::string_view text, bool* isObject) {
    ListParser parser(text);
    std::optional<PluginListContents> contents = parser.parse();
    if (isObject)
        *isObject = parser.parsedObject();
    return contents;
}
