#include "hosting/fixed_block_effects.h"

namespace {

struct FixedBlockEffect {
    const char* classId;
    int32_t frames;
};

// Measured with impulses at 48 kHz: ZamVerb works at any power-of-two block equal to the
// announced maximum; ZamHeadX2 only at 1024 frames. 1024 serves both.
constexpr FixedBlockEffect kFixedBlockEffects[] = {
    {"2046504473616C634252565A00000000", 1024}, // ZamVerb
    {"2046504473616C633244485A00000000", 1024}, // ZamHeadX2
};

} // namespace

int32_t fixedBlockFramesFor(const std::string& classId) {
    for (const FixedBlockEffect& effect : kFixedBlockEffects)
        if (classId == effect.classId)
            return effect.frames;
    return 0;
}
