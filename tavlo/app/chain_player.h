#pragma once
// Plays audio through one source's filter chain as fast as the chain takes it, from an audio
// thread of its own, and collects what comes out of the chain with a capture callback.
//
// Filters may hold packets back (a 10 ms block effect returns nothing until a block is
// complete), so after the last input packet the player keeps feeding silence until the
// chain has returned as many frames as went in, then cuts the output to the input's length.
#include <atomic>
#include <cstdint>
#include <thread>

#include <tavlo/source.h>

#include "planar_audio.h"

// What one playback produced.
struct PlaybackResult {
    PlanarAudio output;       // exactly as long as the input when complete
    bool complete = false;    // false: the chain stopped returning audio
    size_t silenceFrames = 0; // frames of silence fed after the input to drain the chain
    double wallSeconds = 0.0; // time spent in the chain
};

class ChainPlayer {
  public:
    // Command thread. input must already be in the output format (rate and channel count)
    // and must outlive the player; packetFrames > 0.
    ChainPlayer(tavlo_source_t* source, const PlanarAudio& input, uint32_t packetFrames);
    // Command thread: joins a playback that is still running.
    ~ChainPlayer();
    ChainPlayer(const ChainPlayer&) = delete;
    ChainPlayer& operator=(const ChainPlayer&) = delete;

    // Command thread: adds the capture callback and starts the audio thread.
    void start();
    // Command thread: input frames handed to the chain so far (for progress display).
    size_t framesSent() const { return framesSent_.load(std::memory_order_relaxed); }
    // Command thread: true once the audio thread has finished.
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    // Command thread: waits for the audio thread, removes the capture callback, and hands
    // over the result.
    PlaybackResult finish();

    // First packet timestamp; any non-zero value will do, the chain only looks at steps.
    static constexpr uint64_t firstTimestampNs = 1000000000;

  private:
    void play(); // audio thread
    // audio thread (called by the library from within tavlo_source_output_audio)
    static void capture(void* param, tavlo_source_t* source, const tavlo_audio_data* audio,
                        bool muted);

    tavlo_source_t* source_;
    const PlanarAudio& input_;
    const uint32_t packetFrames_;
    PlaybackResult result_; // audio thread while playing, command thread after the join
    std::atomic<size_t> framesSent_{0};
    std::atomic<bool> finished_{false};
    std::thread thread_;
    bool captureAdded_ = false; // command thread
};
