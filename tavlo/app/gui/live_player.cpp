/*
 * Plays sources in step and mixes what their filter chains return. The audio thread enters through
 * render, which cuts a period into chunks; renderChunk sends each track's next packet through its
 * source, queues the result and adds the front of the queue to the output. Transport state,
 * position and loop flag are atomics shared with the main thread, while the track list is behind a
 * mutex that the audio thread never waits for.
 */
#include "gui/live_player.h"

#include <algorithm>
#include <cmath>

#include "app_thread.h"

namespace {
// The largest packet handed to a source at once; longer device periods are split.
constexpr uint32_t maxPacketFrames = 2048;
// A chain that returns more than this ahead of the mix is cut back (it cannot, with fixed
// packets, but a faulty filter must not grow the queue without bound).
constexpr size_t maxQueuedFrames = 48000;
constexpr uint64_t firstTimestampNs = 1000000000;
} // namespace

// One source with its file and playback state. The player owns one reference to source, taken in
// addTrack and released in removeTrack or the destructor.
struct LivePlayer::Track {
    tavlo_source_t* source = nullptr; // strong reference
    // May be null: the track then counts as zero frames long and its source is fed silence.
    std::shared_ptr<const PlanarAudio> audio;
    std::atomic<float> peak{0.0f};
    // Audio thread only.
    uint64_t deliveredFrames = 0;
    std::vector<std::vector<float>> packetPlanes; // a copy per packet: filters work in place
    std::vector<std::vector<float>> queue;        // returned audio not yet mixed
};

LivePlayer::LivePlayer(uint32_t sampleRate, uint32_t channels)
    : sampleRate_(sampleRate), channels_(channels) {}

LivePlayer::~LivePlayer() {
    std::lock_guard<std::mutex> lock(tracksMutex_);
    for (auto& track : tracks_)
        tavlo_source_release(track->source);
    tracks_.clear();
}

void LivePlayer::addTrack(tavlo_source_t* source, std::shared_ptr<const PlanarAudio> audio) {
    ASSERT_APP_THREAD(AppThread::Main);
    auto track = std::make_unique<Track>();
    track->source = tavlo_source_get_ref(source);
    track->audio = std::move(audio);
    track->packetPlanes.assign(channels_, std::vector<float>(maxPacketFrames));
    track->queue.assign(channels_, {});
    // Reserving the queue's limit of 50048 frames here spares the audio thread reallocations while
    // the queue grows up to that size.
    for (auto& channel : track->queue)
        channel.reserve(maxQueuedFrames + maxPacketFrames);
    // The track is built before the lock is taken, so its allocations do not cost the audio thread
    // a period.
    std::lock_guard<std::mutex> lock(tracksMutex_);
    length_.store(std::max(length_.load(), track->audio ? track->audio->frames() : 0));
    tracks_.push_back(std::move(track));
}

void LivePlayer::removeTrack(tavlo_source_t* source) {
    ASSERT_APP_THREAD(AppThread::Main);
    // Declared outside the locked block so that the source's release and the freeing of the
    // buffers happen after the mutex is free again.
    std::unique_ptr<Track> removed;
    {
        std::lock_guard<std::mutex> lock(tracksMutex_);
        auto it = std::find_if(tracks_.begin(), tracks_.end(),
                               [&](const auto& track) { return track->source == source; });
        if (it == tracks_.end())
            return;
        removed = std::move(*it);
        tracks_.erase(it);
        size_t longest = 0;
        for (auto& track : tracks_)
            longest = std::max(longest, track->audio ? track->audio->frames() : 0);
        length_.store(longest);
    }
    tavlo_source_release(removed->source);
}

void LivePlayer::play() {
    // At or past the end, playing starts over; from a pause in the middle it goes on where it was.
    if (position_.load() >= length())
        position_.store(0);
    state_.store(TransportState::Playing);
}

void LivePlayer::pause() {
    if (state_.load() == TransportState::Playing)
        state_.store(TransportState::Paused);
}

void LivePlayer::stop() {
    state_.store(TransportState::Stopped);
    position_.store(0);
}

void LivePlayer::seek(size_t frame) {
    position_.store(std::min(frame, length()));
}

size_t LivePlayer::length() const {
    return length_.load();
}

float LivePlayer::takePeak(tavlo_source_t* source) {
    std::lock_guard<std::mutex> lock(tracksMutex_);
    // Reading and resetting in one exchange loses no peak that the audio thread stores in between.
    for (auto& track : tracks_)
        if (track->source == source)
            return track->peak.exchange(0.0f);
    return 0.0f;
}

void LivePlayer::render(float* interleaved, uint32_t frames) {
    // Silence comes first because renderChunk adds to the buffer, and each early return then
    // leaves a silent period.
    std::fill_n(interleaved, size_t(frames) * channels_, 0.0f);
    if (state_.load() != TransportState::Playing)
        return;
    std::unique_lock<std::mutex> lock(tracksMutex_, std::try_to_lock);
    if (!lock.owns_lock())
        return; // the list is being edited: one period of silence
    uint32_t done = 0;
    while (done < frames && state_.load() == TransportState::Playing) {
        // seen keeps the stored value for the exchange below, because position may be wrapped to 0
        // while position_ still holds the old end.
        size_t seen = position_.load();
        size_t position = seen;
        const size_t length = length_.load();
        // The end is tested only between chunks. With 5000 frames of audio and 2048-frame periods,
        // chunks start at 0, 2048 and 4096; the last holds 904 frames of audio and 1144 of
        // silence, and position_ reaches 6144 before the wrap to 0.
        if (position >= length) {
            if (!loop_.load() || length == 0) {
                state_.store(TransportState::Stopped);
                position_.store(0);
                break;
            }
            position = 0;
        }
        uint32_t chunk = std::min(frames - done, maxPacketFrames);
        renderChunk(interleaved + size_t(done) * channels_, chunk, position);
        // A seek from the main thread meanwhile wins over our advance.
        position_.compare_exchange_strong(seen, position + chunk);
        done += chunk;
    }
}

// Needs tracksMutex_ held by the caller and frames no larger than maxPacketFrames, the size of the
// packet planes.
void LivePlayer::renderChunk(float* interleaved, uint32_t frames, size_t position) {
    for (auto& trackPtr : tracks_) {
        Track& track = *trackPtr;
        const PlanarAudio* audio = track.audio.get();
        tavlo_audio_data packet{};
        for (size_t c = 0; c < channels_; ++c) {
            std::vector<float>& plane = track.packetPlanes[c];
            std::fill_n(plane.begin(), frames, 0.0f);
            if (audio && c < audio->channelCount() && position < audio->frames()) {
                const size_t available = std::min<size_t>(frames, audio->frames() - position);
                std::copy_n(audio->channels[c].begin() + ptrdiff_t(position), available,
                            plane.begin());
            }
            if (c < TAVLO_MAX_AUDIO_PLANES)
                packet.data[c] = reinterpret_cast<uint8_t*>(plane.data());
        }
        packet.frames = frames;
        // Computed from the running total, so rounding does not add up: at 48000 Hz, 480 delivered
        // frames give 1000000000 + 10000000. The count goes on through seeks and loops, so the
        // timestamps do not jump back with the position.
        packet.timestamp = firstTimestampNs + track.deliveredFrames * 1000000000ull / sampleRate_;
        track.deliveredFrames += frames;
        packets_.fetch_add(1);
        const tavlo_audio_data* out = tavlo_source_output_audio(track.source, &packet);
        if (out) {
            for (size_t c = 0; c < channels_; ++c) {
                std::vector<float>& queue = track.queue[c];
                const auto* samples = c < TAVLO_MAX_AUDIO_PLANES
                                          ? reinterpret_cast<const float*>(out->data[c])
                                          : nullptr;
                if (queue.size() + out->frames > maxQueuedFrames + maxPacketFrames)
                    queue.clear();
                // A missing plane is queued as silence so that the channels' queues stay equally
                // long.
                if (samples)
                    queue.insert(queue.end(), samples, samples + out->frames);
                else
                    queue.insert(queue.end(), out->frames, 0.0f);
            }
        }
        float peak = 0.0f;
        for (size_t c = 0; c < channels_; ++c) {
            std::vector<float>& queue = track.queue[c];
            // A short queue fills only the chunk's start: with 300 frames queued and 512 wanted,
            // the last 212 get nothing from this track.
            const size_t take = std::min<size_t>(frames, queue.size());
            for (size_t f = 0; f < take; ++f) {
                const float sample = queue[f];
                interleaved[f * channels_ + c] += sample;
                peak = std::max(peak, std::fabs(sample));
            }
            queue.erase(queue.begin(), queue.begin() + ptrdiff_t(take));
        }
        float previous = track.peak.load();
        // A failed exchange reloads previous, so a takePeak in between is noticed and the
        // comparison is made again.
        while (peak > previous && !track.peak.compare_exchange_weak(previous, peak)) {
        }
    }
}
