#pragma once
// Where the window's playback goes: the default sound device through RtAudio, or, when there
// is none (or the user asks for it), a silent output that asks for audio at real-time pace.
// Either way one audio thread calls the render function with interleaved float frames.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct AudioHealth;

class AudioOutput {
  public:
    // Audio thread: fill frames × channels interleaved samples; false while there is nothing
    // to play (transport stopped), when the silent output need not keep pace and rests.
    using Render = std::function<bool(float* interleaved, uint32_t frames)>;

    virtual ~AudioOutput() = default;
    // Main thread: the line for the status bar, e.g. "Audio: PulseAudio, default (48000 Hz)".
    virtual std::string description() const = 0;
    // Any thread: false for the silent output.
    virtual bool isDevice() const = 0;
};

struct AudioOutputRequest {
    uint32_t sampleRate = 48000;
    uint32_t channels = 2;
    uint32_t periodFrames = 480; // 10 ms at 48 kHz
    bool silent = false;         // skip the sound device
};

// Main thread: opens and starts the default output device; falls back to the silent output
// when the device cannot be opened, saying why in its description. render and health must
// stay valid until the output is destroyed; destruction stops the audio thread. The audio
// thread names itself "tavlo-audio", asks for real-time scheduling and counts its periods,
// late periods and device underflows in health.
std::unique_ptr<AudioOutput> openAudioOutput(const AudioOutputRequest& request,
                                             AudioOutput::Render render, AudioHealth& health);
