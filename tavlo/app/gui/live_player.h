#pragma once
// Live playback of the window's sources: every call from the output's audio thread hands one
// packet of each source's file to that source (tavlo_source_output_audio, so it runs through
// the filter chain, and side-chain captures see it), mixes what the chains return, and keeps
// a peak per source for the meters.
//
// A chain may hold audio back (a 10 ms block effect returns nothing until its block is full),
// so each source's returned audio goes through a small queue of its own before the mix.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <tavlo/source.h>

#include "planar_audio.h"

// Transport states.
enum class TransportState {
    Stopped, // at the start, sources deliver nothing
    Playing, // sources deliver audio at the output's pace
    Paused,  // at the current position, sources deliver nothing
};

class LivePlayer {
  public:
    // Main thread. channels is the output's channel count; every track's audio has it.
    LivePlayer(uint32_t sampleRate, uint32_t channels);
    ~LivePlayer();
    LivePlayer(const LivePlayer&) = delete;
    LivePlayer& operator=(const LivePlayer&) = delete;

    // Main thread. The player takes its own strong reference to source. Once removeTrack has
    // returned, the audio thread no longer touches the source.
    void addTrack(tavlo_source_t* source, std::shared_ptr<const PlanarAudio> audio);
    void removeTrack(tavlo_source_t* source);

    // Main thread: the transport.
    void play();
    void pause();
    void stop();
    void setLoop(bool loop) { loop_.store(loop); }
    bool loop() const { return loop_.load(); }
    void seek(size_t frame);
    TransportState state() const { return state_.load(); }
    size_t position() const { return position_.load(); }
    size_t length() const; // frames of the longest track
    uint32_t sampleRate() const { return sampleRate_; }

    // Main thread: the largest absolute sample of the source's filtered audio since the last
    // call (0 for an unknown source).
    float takePeak(tavlo_source_t* source);
    // Any thread: packets handed to sources so far (for tests and the status bar).
    uint64_t packetsDelivered() const { return packets_.load(); }

    // Audio thread: renders frames of interleaved output.
    void render(float* interleaved, uint32_t frames);

  private:
    struct Track;
    void renderChunk(float* interleaved, uint32_t frames, size_t position); // audio thread

    const uint32_t sampleRate_;
    const uint32_t channels_;
    // Guarded by tracksMutex_; the audio thread only try-locks it and plays silence for one
    // period while the main thread edits the list.
    std::mutex tracksMutex_;
    std::vector<std::unique_ptr<Track>> tracks_;
    std::atomic<size_t> length_{0};
    std::atomic<TransportState> state_{TransportState::Stopped};
    std::atomic<bool> loop_{false};
    std::atomic<size_t> position_{0};
    std::atomic<uint64_t> packets_{0};
};
