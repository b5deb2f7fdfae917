#pragma once
// Live playback of the window's sources: every call from the output's audio thread hands one
// packet of each source's file to that source (tavlo_source_output_audio, so it runs through
// the filter chain, and side-chain captures see it), mixes what the chains return, and keeps
// a peak per source for the meters.
//
// A chain may hold audio back (a 10 ms block effect returns nothing until its block is full),
// so each source's returned audio goes through a small queue of its own before the mix.
//
// The audio thread never waits for the main thread: the list of tracks it plays is an
// immutable snapshot handed over by an atomic pointer swap. A snapshot the main thread
// replaced is freed on the main thread once the audio thread has left every period that may
// have read it (deferred reclamation, see reclaim()). Peaks and the busy time live in atomics
// of each track, so the meters never touch the list the audio thread plays.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <tavlo/source.h>

#include "planar_audio.h"

class FileStream;

// Transport states.
enum class TransportState {
    Stopped, // at the start, sources deliver nothing
    Playing, // sources deliver audio at the output's pace
    Paused,  // at the current position, sources deliver nothing
};

class LivePlayer {
  public:
    // Main thread: drops the player's reference to a source the audio thread no longer
    // reaches. The window hands it to the settings thread, where sources are destroyed.
    using ReleaseSource = std::function<void(tavlo_source_t*)>;

    // Main thread. channels is the output's channel count; every track's audio has it.
    // release defaults to tavlo_source_release on the calling thread.
    LivePlayer(uint32_t sampleRate, uint32_t channels, ReleaseSource release = {});
    // Main thread, once the audio thread has stopped calling render.
    ~LivePlayer();
    LivePlayer(const LivePlayer&) = delete;
    LivePlayer& operator=(const LivePlayer&) = delete;

    // Main thread. The player takes its own strong reference to source and drops it (through
    // release) once the audio thread can no longer reach the track (after removeTrack, at
    // a later reclaim or the destructor). Neither call waits for the audio thread.
    void addTrack(tavlo_source_t* source, std::shared_ptr<const PlanarAudio> audio);
    // The same for a file streamed by its own read-ahead thread (null: a silent track).
    void addTrack(tavlo_source_t* source, std::shared_ptr<FileStream> stream);
    void removeTrack(tavlo_source_t* source);
    // Main thread: frees the track lists the audio thread has left; returns how many are
    // still waiting. Every edit calls it; the window calls it from its timer as well.
    size_t reclaim();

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
    // call (0 for an unknown source). Reads the track's atomic; never waits.
    float takePeak(tavlo_source_t* source);
    // Any thread: packets handed to sources so far (for tests and the status bar).
    uint64_t packetsDelivered() const { return packets_.load(std::memory_order_relaxed); }
    // Main thread (it looks the track up): nanoseconds the audio thread spent in the source's
    // chain so far, 0 for an unknown source. Any thread: the same over all chains.
    uint64_t chainNanoseconds(tavlo_source_t* source) const;
    uint64_t allChainsNanoseconds() const { return chainNs_.load(std::memory_order_relaxed); }

    // Audio thread: renders frames of interleaved output; false (and silence) while the
    // transport is not playing. No lock, no allocation, no system call (the clock is read
    // through the vDSO).
    bool render(float* interleaved, uint32_t frames);

  private:
    struct Track;
    // Immutable once published; the audio thread reads it between the enter/leave marks.
    struct TrackList {
        std::vector<Track*> tracks;
    };
    // A list replaced on the main thread, with what it needs to be freed safely.
    struct Retired {
        std::unique_ptr<const TrackList> list;
        std::vector<std::shared_ptr<Track>> dropped; // tracks no newer list holds
        uint64_t periodsAtSwap = 0;                  // periods finished when it was replaced
        bool audioInPeriod = false;                  // a period was running at the swap
    };
    void add(std::shared_ptr<Track> track);                    // main thread
    void publish(std::vector<std::shared_ptr<Track>> dropped); // main thread
    void streamsActive(bool active);                           // main thread
    void renderChunk(const TrackList& list, float* interleaved, uint32_t frames,
                     size_t position); // audio thread

    const uint32_t sampleRate_;
    const uint32_t channels_;
    const ReleaseSource release_;
    // Main thread only: the tracks of the published list, owning.
    std::vector<std::shared_ptr<Track>> tracks_;
    std::vector<Retired> retired_;
    // Written by the main thread (release), read at each period's start by the audio thread.
    std::atomic<const TrackList*> published_{nullptr};
    std::unique_ptr<const TrackList> publishedOwner_; // main thread
    // Audio thread marks: set before it reads published_ and cleared after its last use.
    std::atomic<bool> inPeriod_{false};
    std::atomic<uint64_t> periodsDone_{0};

    std::atomic<size_t> length_{0};
    std::atomic<TransportState> state_{TransportState::Stopped};
    std::atomic<bool> loop_{false};
    std::atomic<size_t> position_{0};
    std::atomic<uint64_t> packets_{0};
    std::atomic<uint64_t> chainNs_{0};
};
