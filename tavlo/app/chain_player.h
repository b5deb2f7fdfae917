#pragma once
// Plays an audio file through one source's filter chain as fast as the chain takes it, from an
// audio thread of its own, and streams what comes out of the chain (taken with a capture
// callback) to the output file. Only a few packets are ever in memory.
//
// Filters may hold packets back (a 10 ms block effect returns nothing until a block is
// complete), so after the last input packet the player keeps feeding silence until the
// chain has returned as many frames as went in, then cuts the output to the input's length.
// Effects with latency shift their audio later: the player can cut that many frames from
// the start of the output and feed as much more silence at the end, so that the output lines
// up with the input and still carries the effects' tails.
//
// A pre-roll of silence may go first (the side-chain silent too); its frames come out before
// the input's and are cut like the latency.
//
// A side-chain file plays in step on a second source: for every packet of the input the
// same frames of the side-chain go out first, with the same timestamp; past its end, silence.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include <tavlo/source.h>

#include "audio_file_reader.h"
#include "audio_file_writer.h"
#include "audio_tap.h"

struct PlaybackPlan {
    tavlo_source_t* source = nullptr; // the played source (its chain runs)
    AudioFileReader* input = nullptr;
    tavlo_source_t* sidechainSource = nullptr; // may be null
    AudioFileReader* sidechain = nullptr;      // read when sidechainSource is set
    uint32_t packetFrames = 1024;              // > 0
    size_t skipFrames = 0;                     // frames cut from the start of the output
    // Silence played through the chain before the input (--preroll), so that effects reach
    // the state of a running session; cut from the output like latency (count it in
    // skipFrames too).
    size_t prerollFrames = 0;
    // A batch's count of input frames handed to its chains (its progress display); may be null.
    std::atomic<size_t>* framesSentTotal = nullptr;
};

// What one playback produced.
struct PlaybackResult {
    size_t outputFrames = 0;  // frames written; as many as the input when complete
    bool complete = false;    // false: the chain stopped returning audio
    size_t silenceFrames = 0; // frames of silence fed after the input to drain the chain
    double wallSeconds = 0.0; // the whole playback: file reading, chain and file writing
    std::string inputError;   // the input could not be read to its end
};

class ChainPlayer {
  public:
    // Command thread. The readers, taps and writer must outlive the player, all in the
    // output format (rate and channel count of the host).
    ChainPlayer(const PlaybackPlan& plan, AudioTap& inputTap, AudioTap& outputTap,
                AudioFileWriter& writer);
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

    const PlaybackPlan plan_;
    AudioTap& inputTap_;
    AudioTap& outputTap_;
    AudioFileWriter& writer_;
    // Audio thread while playing, command thread after the join.
    PlaybackResult result_;
    size_t wantedFrames_ = 0;   // output frames to write: the input's length
    size_t capturedFrames_ = 0; // frames the chain returned, skipped ones included
    std::atomic<size_t> framesSent_{0};
    std::atomic<bool> finished_{false};
    std::thread thread_;
    bool captureAdded_ = false; // command thread
};
