#pragma once
// Text form of an effect state blob as stored in the filter settings ("vst3_state",
// "vst3_ctrl_state"): two lower-case hexadecimal digits per byte, nothing else.
#include <cstdint>
#include <string>
#include <vector>

// Any thread (pure function).
std::string encodeStateHex(const std::vector<uint8_t>& bytes);

// Settings thread (logs through tavlo_log). Accepts digits of either case. Empty, odd-length or
// non-hexadecimal text logs "Corrupted VST3 settings." once and gives an empty blob; the whole
// text is validated before anything is decoded.
std::vector<uint8_t> decodeStateHex(const std::string& text);
