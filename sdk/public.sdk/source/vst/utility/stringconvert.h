// UTF-8 <-> UTF-16 conversion for VST3 strings (String128, TChar buffers).
//
// Characters outside the Basic Multilingual Plane travel as surrogate pairs in UTF-16 and as
// four-byte sequences in UTF-8. Malformed input (a stray continuation byte, a truncated or
// overlong sequence, an unpaired surrogate) becomes U+FFFD rather than being dropped silently,
// so the output length never hides broken input. Pure functions: any thread.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

#include <cstdint>
#include <string>

namespace VST3 {
namespace StringConvert {

std::u16string convert(const std::string& utf8Str);
std::string convert(const std::u16string& str);

// Writes the converted text with a terminating zero when it is shorter than maxCharacters
// code units; otherwise writes nothing and answers false.
bool convert(const std::string& utf8Str, Steinberg::Vst::TChar* str, uint32_t maxCharacters);
inline bool convert(const std::string& utf8Str, Steinberg::Vst::String128 str) {
    return convert(utf8Str, str, 128);
}

// Reads a zero-terminated UTF-16 text; the second form stops after max code units.
std::string convert(const Steinberg::Vst::TChar* str);
std::string convert(const Steinberg::Vst::TChar* str, uint32_t max);

// Reads an 8-bit text of at most max bytes, stopping at a zero byte (fixed-size char arrays of
// the factory structures).
std::string convert(const char* str, uint32_t max);

inline const Steinberg::Vst::TChar* toTChar(const std::u16string& str) {
    return reinterpret_cast<const Steinberg::Vst::TChar*>(str.data());
}

} // namespace StringConvert
} // namespace VST3
