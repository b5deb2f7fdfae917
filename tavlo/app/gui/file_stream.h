#pragma once
// A file source's audio for live playback, streamed: a read-ahead thread of its own
// ("tavlo-read") decodes the file into a ring of a few seconds, and the audio thread takes
// its frames from there without a lock. The first seconds stay in memory for good, so that a
// loop back to the start plays on without a gap while the ring is moved behind them. Memory
// is the same for a two-hour file as for a ten-second one.
//
// A jump elsewhere (a seek) is a request the audio thread leaves for the read-ahead thread;
// until the ring holds audio from there, the track plays silence (counted in starvedFrames).
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <tavlo/audio.h>

#include "audio_file_reader.h"

class FileStream {
  public:
    // Settings thread: opens path at the output's rate and layout and starts the read-ahead
    // thread (which decodes the first seconds before open returns). Null with a reason when
    // the file cannot be read.
    static std::shared_ptr<FileStream> open(const std::string& path, uint32_t sampleRate,
                                            tavlo_speaker_layout speakers, std::string& error);
    // Any thread: joins the read-ahead thread.
    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Any thread.
    size_t frames() const { return frames_; }
    size_t channelCount() const { return channels_; }
    // Frames the audio thread found missing so far (the read-ahead had not got there yet).
    uint64_t starvedFrames() const { return starved_.load(std::memory_order_relaxed); }

    // Main thread: while inactive (transport stopped or paused) the read-ahead thread sleeps
    // until woken; active, it tops the ring up a few dozen times a second. wake() makes it
    // look at once (after a seek).
    void setActive(bool active);
    void wake();

    // Audio thread: fills planes[c][0, count) with the audio from position on; silence
    // past the end and where the read-ahead has not got yet. No lock, no allocation, no
    // system call.
    void read(size_t position, float* const* planes, size_t count);

  private:
    FileStream() = default;
    void readAhead(); // read-ahead thread
    bool fillRing();  // read-ahead thread: one chunk into the ring; false when full or done
    void moveRing(size_t position); // read-ahead thread: the ring starts over at position

    std::unique_ptr<AudioFileReader> reader_; // read-ahead thread (settings thread in open)
    size_t frames_ = 0;
    size_t channels_ = 0;
    // The file's first headFrames_ frames, written in open, then read-only.
    size_t headFrames_ = 0;
    std::vector<std::vector<float>> head_;
    // The ring: ringFrames_ per channel. The read-ahead thread writes frames and publishes
    // them by written_ (release); the audio thread takes them and publishes taken_. Both
    // count from the ring's start position ringStart_, which the read-ahead thread sets only
    // while the audio thread waits for a move (see requested_ / moved_).
    size_t ringFrames_ = 0;
    std::vector<std::vector<float>> ring_;
    std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> taken_{0};
    size_t ringStart_ = 0;
    // Moves of the ring: the audio thread asks by writing requestedPosition_ then raising
    // requested_; the read-ahead thread answers by setting moved_ to it once the ring starts
    // there. The audio thread takes nothing from the ring while they differ.
    std::atomic<size_t> requestedPosition_{0};
    std::atomic<uint64_t> requested_{0};
    std::atomic<uint64_t> moved_{0};
    uint64_t asked_ = 0; // audio thread: the last move it asked for
    std::atomic<uint64_t> starved_{0};
    bool fileDone_ = false; // read-ahead thread: the reader gave its last frame

    std::mutex wakeMutex_; // read-ahead thread and main thread only
    std::condition_variable wakeUp_;
    bool active_ = false;   // guarded by wakeMutex_
    bool stopping_ = false; // guarded by wakeMutex_
    bool woken_ = false;    // guarded by wakeMutex_
    std::thread thread_;
};
