#pragma once
// The side-chain's audio on its way from the side-chain source's capture callback (the one
// producer: that source's audio thread) to the filter's blocks (the one consumer: the filter's
// audio thread), without a lock: one ring of samples per channel and 64-bit frame counts.
//
// Only the newest `backlog` frames are ever waiting: when the producer runs ahead by more (the
// filter's chain does not run, or runs late), the oldest are skipped, since the side-chain is
// of use only in step with the main audio. A block the queue cannot fill is completed with
// silence, so a late or silent side-chain never stalls the main path; the next block starts
// with the frames that arrived meanwhile.
//
// The rings hold four times the backlog. While the consumer copies, it shows where it copies
// from; a packet that would take the place of those frames (the producer three backlogs
// ahead of a consumer stalled in its copy) is dropped rather than written over them.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <tavlo/audio.h>

class SidechainQueue {
  public:
    // Settings thread (create), before either side runs: rings for `channels` planes
    // (at most TAVLO_MAX_AUDIO_CHANNELS) keeping at most backlogFrames (> 0) waiting.
    void reserve(size_t channels, size_t backlogFrames);

    // Producer. Queues `frames` frames of each plane (a null plane gives silence); of a
    // packet longer than the backlog only its newest frames.
    void push(const uint8_t* const* planes, size_t frames);
    // Producer: the frames queued so far are not to be played (the side-chain jumped in time).
    void dropQueued();

    // Consumer: fills planes[c][0, frames) for every channel with the oldest waiting frames,
    // then silence. Returns how many frames came from the queue.
    size_t pop(float* const* planes, size_t frames);

    // Any thread, for tests: the ring length per channel.
    size_t capacity() const { return capacity_; }

  private:
    std::vector<float> rings_[TAVLO_MAX_AUDIO_CHANNELS];
    size_t channels_ = 0;
    size_t backlog_ = 0;
    size_t capacity_ = 0;
    static constexpr uint64_t kNotReading = ~uint64_t{0};

    // Frames ever queued (the producer writes, once the samples are in place).
    std::atomic<uint64_t> written_{0};
    // The earliest frame the consumer's copy under way may read; kNotReading between copies
    // (the consumer writes).
    std::atomic<uint64_t> reading_{kNotReading};
    // Frames before this count are not to be played (the producer writes).
    std::atomic<uint64_t> dropBefore_{0};
    // Consumer only: the next frame to play.
    uint64_t read_ = 0;
};
