#pragma once
// Effects that only process blocks of one fixed power-of-two length. Their convolution engine
// wants its partition size as maxSamplesPerBlock (a power of two; 10 ms at 48 kHz is 480) and
// then passes audio through dry for every call of another length, so announcing a
// power-of-two maximum while still processing 10 ms blocks does not help: the filter runs such
// an effect in blocks of exactly that length instead (its FIFOs re-block the host's packets).
// Nothing in the VST3 interfaces tells a host about this, hence a list of known effects.
#include <cstdint>
#include <string>

// The longest block any listed effect needs; the filter's work blocks hold that many frames.
constexpr int32_t kLongestFixedBlockFrames = 1024;

// Any thread (pure function). The block length in frames the effect with this class id text
// needs, or 0 when it runs in the host's 10 ms blocks.
int32_t fixedBlockFramesFor(const std::string& classId);
