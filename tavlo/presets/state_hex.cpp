/*
 * Converts effect state between bytes and hex text, high digit first; an empty blob encodes to
 * empty text, which the decoder rejects.
 */
#include "tavlo/presets/state_hex.h"

#include "tavlo/text/hex_digit.h"

#include <tavlo/base.h>

using tavlo::hexDigitValue; // either case, or -1

std::string encodeStateHex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t byte : bytes) {
        // 0x3F gives '3', then 'f'.
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

std::vector<uint8_t> decodeStateHex(const std::string& text) {
    bool wellFormed = !text.empty() && text.size() % 2 == 0;
    for (size_t i = 0; wellFormed && i < text.size(); ++i)
        wellFormed = hexDigitValue(text[i]) >= 0;
    if (!wellFormed) {
        tavlo_log(TAVLO_LOG_INFO, "Corrupted VST3 settings.");
        return {};
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    // The checks above make i + 1 a valid index and keep -1 out of the shift; "3f" becomes 3 << 4
    // | 15 = 63.
    for (size_t i = 0; i < text.size(); i += 2)
        bytes.push_back(
            static_cast<uint8_t>(hexDigitValue(text[i]) << 4 | hexDigitValue(text[i + 1])));
    return bytes;
}
