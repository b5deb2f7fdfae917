// VST3::UID: a 16-byte class id with its text forms.
//
// The text form is 32 upper-case hexadecimal digits. In the default (non-COM) format the bytes
// are written in memory order, two digits per byte; the COM format reads the first 8 bytes as
// the little-endian GUID fields Data1 (32 bit), Data2 and Data3 (16 bit each), as Windows does.
// Plain value type: any thread, no shared state.
#pragma once

#include "pluginterfaces/base/funknown.h"
#include "public.sdk/source/vst/utility/optional.h"
#include "tavlo/text/hex_digit.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace VST3 {

class UID {
  public:
    // On Linux the SDK's default text form is memory order.
    static constexpr bool defaultComFormat = false;

    using TUID = Steinberg::TUID;

    UID() noexcept = default;
    // Builds the id from four 32-bit words the way INLINE_UID does (big-endian words unless
    // comFormat asks for the GUID layout).
    UID(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4, bool comFormat = defaultComFormat)
    noexcept;
    UID(const TUID& uid) noexcept { std::memcpy(bytes, uid, sizeof(TUID)); }
    UID(const UID& other) noexcept = default;
    UID& operator=(const UID& other) noexcept = default;
    UID& operator=(const TUID& uid) noexcept {
        std::memcpy(bytes, uid, sizeof(TUID));
        return *this;
    }

    const TUID& data() const noexcept { return bytes; }
    static constexpr size_t size() noexcept { return sizeof(TUID); }

    std::string toString(bool comFormat = defaultComFormat) const noexcept;

    // Parses exactly 32 hexadecimal digits (either case); anything else gives no value.
    static Optional<UID> fromString(const std::string& str,
                                    bool comFormat = defaultComFormat) noexcept;

    static UID fromTUID(const TUID uid) noexcept {
        UID result;
        std::memcpy(result.bytes, uid, sizeof(TUID));
        return result;
    }

  private:
    Steinberg::TUID bytes{};
};

inline bool operator==(const UID& a, const UID& b) {
    return std::memcmp(a.data(), b.data(), UID::size()) == 0;
}
inline bool operator!=(const UID& a, const UID& b) {
    return !(a == b);
}
inline bool operator<(const UID& a, const UID& b) {
    return std::memcmp(a.data(), b.data(), UID::size()) < 0;
}

//------------------------------------------------------------------------------------------------

namespace Detail {

inline void putWordBigEndian(Steinberg::TUID& out, int at, uint32_t word) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((word >> (24 - 8 * i)) & 0xFF);
}

using tavlo::hexDigitValue; // either case, or -1

// GUID layout: the first three fields are stored little-endian, so swapping them turns memory
// order into the COM text order and back.
inline void swapComFields(unsigned char* b) {
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
    std::swap(b[4], b[5]);
    std::swap(b[6], b[7]);
}

} // namespace Detail

inline UID::UID(uint32_t l1, uint32_t l2, uint32_t l3, uint32_t l4, bool comFormat) noexcept {
    Detail::putWordBigEndian(bytes, 0, l1);
    Detail::putWordBigEndian(bytes, 4, l2);
    Detail::putWordBigEndian(bytes, 8, l3);
    Detail::putWordBigEndian(bytes, 12, l4);
    if (comFormat)
        Detail::swapComFields(reinterpret_cast<unsigned char*>(bytes));
}

inline std::string UID::toString(bool comFormat) const noexcept {
    unsigned char ordered[16];
    std::memcpy(ordered, bytes, 16);
    if (comFormat)
        Detail::swapComFields(ordered);
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(32);
    for (unsigned char b : ordered) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

inline Optional<UID> UID::fromString(const std::string& str, bool comFormat) noexcept {
    if (str.size() != 32)
        return {};
    unsigned char parsed[16];
    for (size_t i = 0; i < 16; ++i) {
        int high = Detail::hexDigitValue(str[2 * i]);
        int low = Detail::hexDigitValue(str[2 * i + 1]);
        if (high < 0 || low < 0)
            return {};
        parsed[i] = static_cast<unsigned char>(high * 16 + low);
    }
    if (comFormat)
        Detail::swapComFields(parsed);
    UID result;
    std::memcpy(result.bytes, parsed, 16);
    return result;
}

} // namespace VST3
