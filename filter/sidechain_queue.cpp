#include "filter/sidechain_queue.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t kRingBacklogs = 4;
} // namespace

void SidechainQueue::reserve(size_t channels, size_t backlogFrames) {
    channels_ = std::min<size_t>(channels, TAVLO_MAX_AUDIO_CHANNELS);
    backlog_ = std::max<size_t>(backlogFrames, 1);
    capacity_ = kRingBacklogs * backlog_;
    for (size_t c = 0; c < channels_; ++c)
        rings_[c].assign(capacity_, 0.0f);
    written_.store(0, std::memory_order_relaxed);
    dropBefore_.store(0, std::memory_order_relaxed);
    reading_.store(kNotReading, std::memory_order_relaxed);
    read_ = 0;
}

void SidechainQueue::push(const uint8_t* const* planes, size_t frames) {
    if (capacity_ == 0)
        return;
    uint64_t position = written_.load(std::memory_order_relaxed);
    // The consumer never reaches further back than the backlog: older frames of a long
    // packet are counted as queued but never written.
    size_t skipped = 0;
    if (frames > backlog_) {
        skipped = frames - backlog_;
        position += skipped;
        frames = backlog_;
    }
    // The packet takes the place of the frames a ring length before it: never of frames the
    // consumer may be copying right now (it would have to be three backlogs behind).
    const uint64_t reading = reading_.load(std::memory_order_seq_cst);
    if (reading != kNotReading && position + frames > reading + capacity_)
        return;
    const size_t start = size_t(position % capacity_);
    const size_t first = std::min(frames, capacity_ - start);
    for (size_t c = 0; c < channels_; ++c) {
        float* ring = rings_[c].data();
        const auto* samples = reinterpret_cast<const float*>(planes[c]);
        if (samples) {
            std::memcpy(ring + start, samples + skipped, first * sizeof(float));
            std::memcpy(ring, samples + skipped + first, (frames - first) * sizeof(float));
        } else {
            std::fill(ring + start, ring + start + first, 0.0f);
            std::fill(ring, ring + (frames - first), 0.0f);
        }
    }
    written_.store(position + frames, std::memory_order_seq_cst);
}

void SidechainQueue::dropQueued() {
    dropBefore_.store(written_.load(std::memory_order_relaxed), std::memory_order_release);
}

size_t SidechainQueue::pop(float* const* planes, size_t frames) {
    if (capacity_ == 0) {
        for (size_t c = 0; c < channels_; ++c)
            std::fill(planes[c], planes[c] + frames, 0.0f);
        return 0;
    }
    // Where the copy will start at the earliest, announced before the count is read again: a
    // packet the producer writes after the announcement keeps clear of it, and one it began
    // before is counted by the second read (whose start is then later still).
    uint64_t start = std::max(read_, dropBefore_.load(std::memory_order_acquire));
    const uint64_t before = written_.load(std::memory_order_acquire);
    if (before - start > backlog_)
        start = before - backlog_;
    reading_.store(start, std::memory_order_seq_cst);
    const uint64_t written = written_.load(std::memory_order_seq_cst);
    if (written - start > backlog_)
        start = written - backlog_;
    const size_t available = std::min<size_t>(frames, size_t(written - start));
    const size_t ringStart = size_t(start % capacity_);
    const size_t first = std::min(available, capacity_ - ringStart);
    for (size_t c = 0; c < channels_; ++c) {
        const float* ring = rings_[c].data();
        std::memcpy(planes[c], ring + ringStart, first * sizeof(float));
        std::memcpy(planes[c] + first, ring, (available - first) * sizeof(float));
        std::fill(planes[c] + available, planes[c] + frames, 0.0f);
    }
    reading_.store(kNotReading, std::memory_order_release);
    read_ = start + available;
    return available;
}
