#pragma once
// What the scanner's loader child learnt about one audio class by instantiating it, so that
// hosts can tell how an effect runs without loading it: the main bus channel counts it takes
// at each host layout, its side-chain, latency, editor and counts. Kept in the list file as
// additional keys of the class's entry; a reader that does not know them passes them over.
#include <string>
#include <vector>

// Bumped when the loader child learns something new: a bundle probed with an older version is
// loaded again by the next scan even when its binary is unchanged.
inline constexpr int kEffectProbeVersion = 1;

// One host layout the effect's main buses accept (the filter's bus negotiation succeeded).
struct AcceptedLayout {
    int hostChannels = 0;   // the host layout, by its channel count (1 mono, 2 stereo, 6 5.1)
    int inputChannels = 0;  // the effect's main input at that layout
    int outputChannels = 0; // the effect's main output at that layout

    bool operator==(const AcceptedLayout& other) const {
        return hostChannels == other.hostChannels && inputChannels == other.inputChannels &&
               outputChannels == other.outputChannels;
    }
};

struct EffectTraits {
    bool probed = false;                 // the class was instantiated in a loader child
    std::string probeError;              // why instantiating it failed, empty when it did not
    std::string vendor;                  // the factory's vendor of the class
    std::string subCategories;           // the factory's sub-category text ("Fx|Delay")
    std::vector<AcceptedLayout> layouts; // ascending by hostChannels; refused layouts absent
    int sidechainChannels = 0;           // 1 or 2 for a side-chain bus the filter can feed, else 0
    int latencySamples = 0;              // at 48 kHz, stereo (or the first accepted layout)
    int fixedBlockFrames = 0; // blocks of exactly this length, 0 for the host's 10 ms blocks
    bool hasEditor = false;   // the controller creates an editor view of its own
    int parameterCount = 0;
    int programCount = 0; // programs of the first program list, 0 without one

    bool operator==(const EffectTraits& other) const {
        return probed == other.probed && probeError == other.probeError && vendor == other.vendor &&
               subCategories == other.subCategories && layouts == other.layouts &&
               sidechainChannels == other.sidechainChannels &&
               latencySamples == other.latencySamples &&
               fixedBlockFrames == other.fixedBlockFrames && hasEditor == other.hasEditor &&
               parameterCount == other.parameterCount && programCount == other.programCount;
    }

    // The accepted layout for hostChannels, or null when the effect refuses it. Any thread.
    const AcceptedLayout* acceptedAt(int hostChannels) const {
        for (const AcceptedLayout& layout : layouts) {
            if (layout.hostChannels == hostChannels)
                return &layout;
        }
        return nullptr;
    }
    // How the filter runs the effect at a host layout of hostChannels. Any thread.
    enum class Runs {
        Unknown,    // not probed, or instantiating failed
        Directly,   // one instance at the host's layout
        LinkedMono, // one mono instance per channel, linked
        Refused,    // neither the layout nor mono is accepted
    };
    Runs runsAt(int hostChannels) const {
        if (!probed || !probeError.empty())
            return Runs::Unknown;
        if (acceptedAt(hostChannels))
            return Runs::Directly;
        if (hostChannels > 1 && acceptedAt(1))
            return Runs::LinkedMono;
        return Runs::Refused;
    }
};

// "1:1/1 2:2/2" (host channels: main input / main output), as the list file keeps it. Any
// thread (pure functions).
std::string layoutsText(const std::vector<AcceptedLayout>& layouts);
// Malformed items are passed over; the result is ascending by hostChannels, one per layout.
std::vector<AcceptedLayout> layoutsFromText(const std::string& text);
