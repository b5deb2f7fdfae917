/*
 * Builds a synthetic test clip and writes it as a float WAV file. runMakeClip drives the whole
 * path: parseClipOptions turns the command line into ClipOptions, makeDemoClip computes the
 * samples from these alone, and a PendingFile takes the result until it is committed. Bad
 * arguments throw before the PendingFile exists.
 */
#include "demo_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "argument_reader.h"
#include "command_error.h"
#include "pending_file.h"
#include "wav_file.h"

namespace {
constexpr double burstSeconds = 1.0;
constexpr double fadeSeconds = 0.01;    // soft edges, so that the bursts do not click
constexpr double loudAmplitude = 0.8;   // about -2 dBFS
constexpr double quietAmplitude = 0.05; // about -26 dBFS
constexpr double pi = 3.14159265358979323846;

enum class BurstKind { LoudTone, QuietNoise, LoudNoise, QuietTone };
// The level changes at each burst boundary, the sound only at every second one: loud tone to quiet
// noise changes both, quiet noise to loud noise the level alone.
constexpr BurstKind burstCycle[] = {BurstKind::LoudTone, BurstKind::QuietNoise,
                                    BurstKind::LoudNoise, BurstKind::QuietTone};

// Small fixed-seed generator: the clip must be the same on every machine and every run.
struct NoiseGenerator {
    uint32_t state;
    float next() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 23) - 1.0f; // uniform in [-1, 1)
    }
};
} // namespace

// A repeated option overwrites its earlier value, while a second output name throws. Options not
// given keep the defaults of ClipOptions.
ClipOptions parseClipOptions(const std::vector<std::string>& arguments) {
    ClipOptions options;
    ArgumentReader reader(arguments);
    while (!reader.atEnd()) {
        if (!reader.nextIsOption()) {
            std::string positional = reader.next();
            if (!options.output.empty())
                throw usageError("unexpected argument '" + positional + "'");
            options.output = positional;
            continue;
        }
        std::string option = reader.next();
        if (option == "--seconds")
            options.seconds = reader.positiveDecimalOf(option, 3600.0);
        else if (option == "--rate")
            options.sampleRate = reader.numberOf(option, 8000, 384000);
        else if (option == "--channels")
            options.channels = reader.numberOf(option, 1, 8);
        else
            throw usageError("unknown option '" + option + "' for make-clip");
    }
    if (options.output.empty())
        throw usageError("make-clip needs an output file: tavlo make-clip OUT.wav");
    return options;
}

PlanarAudio makeDemoClip(const ClipOptions& options) {
    PlanarAudio clip;
    clip.sampleRate = options.sampleRate;
    // Rounds to the nearest frame instead of cutting off: 0.00002 s at 48000 Hz is 0.96 and gives
    // 1 frame, not 0.
    const size_t frames = size_t(std::llround(options.seconds * options.sampleRate));
    const size_t burstFrames = size_t(burstSeconds * options.sampleRate);
    const size_t fadeFrames = size_t(fadeSeconds * options.sampleRate);
    clip.channels.assign(options.channels, std::vector<float>(frames));
    for (uint32_t c = 0; c < options.channels; ++c) {
        // Seeded per channel and kept across bursts, so channels differ and a later noise burst
        // continues the sequence instead of restarting it.
        NoiseGenerator noise{0x9e3779b9u + c};
        // Each channel's tone is slightly detuned, so the channels are told apart in a plot.
        const double frequency = 220.0 * (1.0 + 0.01 * c);
        for (size_t f = 0; f < frames; ++f) {
            // At 48000 Hz, frame 108000 is frame 12000 of burst 2, a loud noise.
            size_t burst = f / burstFrames;
            size_t inBurst = f % burstFrames;
            BurstKind kind = burstCycle[burst % std::size(burstCycle)];
            double t = double(f) / options.sampleRate;
            // The weights add up to 1, so the tone stays within -1 to 1 and the amplitude
            // constants bound the peak.
            double tone =
                0.8 * std::sin(2 * pi * frequency * t) + 0.2 * std::sin(2 * pi * 3 * frequency * t);
            double value = 0.0;
            switch (kind) {
            case BurstKind::LoudTone:
                value = loudAmplitude * tone;
                break;
            case BurstKind::QuietNoise:
                value = quietAmplitude * noise.next();
                break;
            case BurstKind::LoudNoise:
                value = loudAmplitude * noise.next();
                break;
            case BurstKind::QuietTone:
                value = quietAmplitude * tone;
                break;
            }
            // Distance to the nearer end of the burst, 0 at its first and last frame. At 48000 Hz
            // the fade is 480 frames, so frames 240 and 47759 both get a gain of 0.5.
            size_t edge = std::min(inBurst, burstFrames - 1 - inBurst);
            double gain = edge < fadeFrames ? double(edge) / double(fadeFrames) : 1.0;
            clip.channels[c][f] = float(value * gain);
        }
    }
    return clip;
}

int runMakeClip(const std::vector<std::string>& arguments) {
    ClipOptions options = parseClipOptions(arguments);
    PlanarAudio clip = makeDemoClip(options);
    std::string error;
    PendingFile file(options.output);
    // The short circuit keeps commit from running after a failed write; both calls share error,
    // which becomes the exception's text.
    if (!writeFloatWav(file.path(), clip, error) || !file.commit(error))
        throw CommandError(exitFailure, error);
    std::printf("wrote %s: %zu frames, %.2f s at %u Hz, %u channel%s\n", options.output.c_str(),
                clip.frames(), clip.seconds(), clip.sampleRate, options.channels,
                options.channels == 1 ? "" : "s");
    return exitSuccess;
}
