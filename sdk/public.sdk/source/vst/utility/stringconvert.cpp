/*
 * Converts VST3 text between UTF-8 and UTF-16. The UTF-8 side decodes one code point at a time and
 * splits large ones into surrogate pairs; the UTF-16 side measures its input, then goes through
 * one shared encoder. Broken sequences turn into U+FFFD on both routes, while the 8-bit overload
 * copies its bytes unchecked.
 */
#include "public.sdk/source/vst/utility/stringconvert.h"

#include "sdk/orvane/utf8_encode.h"

namespace VST3 {
namespace StringConvert {

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Decodes one code point starting at text[pos] and advances pos past it. Invalid sequences
// consume one byte and yield U+FFFD so that decoding resynchronises on the next byte.
char32_t decodeUtf8(const std::string& text, size_t& pos) {
    // Through a signed char a byte such as 0xE2 would be negative and pass for ASCII in the first
    // test.
    const auto lead = static_cast<unsigned char>(text[pos]);
    size_t length;
    char32_t codePoint;
    char32_t minimum;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++pos;
        return replacementCharacter;
    }
    // A sequence cut off by the end of the text gives up its lead byte only; the bytes after it
    // are then decoded on their own.
    if (pos + length > text.size()) {
        ++pos;
        return replacementCharacter;
    }
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[pos + i]);
        if (!isContinuation(byte)) {
            ++pos;
            return replacementCharacter;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    // Rejects overlong forms, values beyond Unicode and encoded surrogates. C0 80 decodes to 0,
    // below the minimum 0x80, so it yields two U+FFFD, one for each byte.
    if (codePoint < minimum || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        ++pos;
        return replacementCharacter;
    }
    pos += length;
    return codePoint;
}

using orvane::appendUtf8;

std::string utf16ToUtf8(const char16_t* units, size_t count) {
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        char32_t unit = units[i];
        // The bound on i + 1 comes first, so a high surrogate in last place never reads past the
        // end; it falls to the next branch as unpaired.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            char32_t low = units[++i];
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, replacementCharacter);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

} // namespace

std::u16string convert(const std::string& utf8Str) {
    std::u16string out;
    out.reserve(utf8Str.size());
    size_t pos = 0;
    while (pos < utf8Str.size()) {
        char32_t cp = decodeUtf8(utf8Str, pos);
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string convert(const std::u16string& str) {
    return utf16ToUtf8(str.data(), str.size());
}

bool convert(const std::string& utf8Str, Steinberg::Vst::TChar* str, uint32_t maxCharacters) {
    if (!str)
        return false;
    const std::u16string units = convert(utf8Str);
    // Equality fails too, because the terminating zero needs a unit: 128 units do not fit a
    // String128, 127 do.
    if (units.size() >= maxCharacters)
        return false;
    for (size_t i = 0; i < units.size(); ++i)
        str[i] = static_cast<Steinberg::Vst::TChar>(units[i]);
    str[units.size()] = 0;
    return true;
}

std::string convert(const Steinberg::Vst::TChar* str) {
    if (!str)
        return {};
    size_t length = 0;
    while (str[length] != 0)
        ++length;
    return utf16ToUtf8(reinterpret_cast<const char16_t*>(str), length);
}

std::string convert(const Steinberg::Vst::TChar* str, uint32_t max) {
    if (!str)
        return {};
    size_t length = 0;
    // The limit is tested before the unit is read, so a full buffer without a terminator is not
    // overrun.
    while (length < max && str[length] != 0)
        ++length;
    return utf16ToUtf8(reinterpret_cast<const char16_t*>(str), length);
}

std::string convert(const char* str, uint32_t max) {
    if (!str)
        return {};
    size_t length = 0;
    while (length < max && str[length] != 0)
        ++length;
    return std::string(str, length);
}

} // namespace StringConvert
} // namespace VST3
