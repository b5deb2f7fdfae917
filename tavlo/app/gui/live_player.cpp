#include "gui/live_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app_thread.h"
#include "gui/file_stream.h"

namespace {
// The largest packet handed to a source at once; longer device periods are split.
constexpr uint32_t maxPacketFrames = 2048;
// A chain that returns more than this ahead of the mix is cut back (it cannot, with fixed
// packets, but a faulty filter must not grow the queue without bound).
constexpr size_t maxQueuedFrames = 48000;
constexpr uint64_t firstTimestampNs = 1000000000;

uint64_t steadyNs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// Audio thread: a max on an atomic float without a lock.
void raisePeak(std::atomic<float>& slot, float peak) {
    float previous = slot.load(std::memory_order_relaxed);
    while (peak > previous &&
           !slot.compare_exchange_weak(previous, peak, std::memory_order_relaxed)) {
    }
}
} // namespace

struct LivePlayer::Track {
    // Main thread: takes the strong reference; the destructor, which runs on the main thread
    // once no list holds the track, drops it.
    Track(tavlo_source_t* source, std::shared_ptr<const PlanarAudio> audio,
          std::shared_ptr<FileStream> stream, const ReleaseSource& release)
        : source(tavlo_source_get_ref(source)), audio(std::move(audio)), stream(std::move(stream)),
          release(release) {}
    size_t frames() const { return audio ? audio->frames() : stream ? stream->frames() : 0; }
    ~Track() { release(source); }
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    tavlo_source_t* const source;                   // strong reference
    const std::shared_ptr<const PlanarAudio> audio; // in memory, or
    const std::shared_ptr<FileStream> stream;       // streamed (or neither: silence)
    const ReleaseSource& release;                   // the player's, which outlives its tracks
    // Audio thread writes, main thread reads and resets.
    std::atomic<float> peak{0.0f};
    std::atomic<uint64_t> chainNs{0};
    // Audio thread only (sized on the main thread before the track is published).
    uint64_t deliveredFrames = 0;
    std::vector<std::vector<float>> packetPlanes; // a copy per packet: filters work in place
    std::vector<float*> planePointers;            // into packetPlanes, for the stream
    std::vector<std::vector<float>> queue;        // returned audio not yet mixed
};

LivePlayer::LivePlayer(uint32_t sampleRate, uint32_t channels, ReleaseSource release)
    : sampleRate_(sampleRate), channels_(channels),
      release_(release ? std::move(release) : ReleaseSource(&tavlo_source_release)) {}

LivePlayer::~LivePlayer() {
    published_.store(nullptr);
    retired_.clear();
    publishedOwner_.reset();
    tracks_.clear();
}

void LivePlayer::publish(std::vector<std::shared_ptr<Track>> dropped) {
    ASSERT_APP_THREAD(AppThread::Main);
    auto list = std::make_unique<TrackList>();
    size_t longest = 0;
    for (const auto& track : tracks_) {
        list->tracks.push_back(track.get());
        longest = std::max(longest, track->frames());
    }
    length_.store(longest);
    // Swap, then look where the audio thread is (both sequentially consistent, as are the
    // audio thread's mark and its read of the pointer): if no period runs now, any later one
    // reads the new list; if one runs, the old list is free once that period has finished.
    published_.store(list.get());
    Retired retired;
    retired.list = std::move(publishedOwner_);
    retired.dropped = std::move(dropped);
    retired.periodsAtSwap = periodsDone_.load();
    retired.audioInPeriod = inPeriod_.load();
    publishedOwner_ = std::move(list);
    retired_.push_back(std::move(retired));
    reclaim();
}

size_t LivePlayer::reclaim() {
    ASSERT_APP_THREAD(AppThread::Main);
    // The audio thread stops at the end of the tracks by itself: the read-ahead rests then.
    if (state_.load() != TransportState::Playing)
        streamsActive(false);
    const uint64_t periods = periodsDone_.load();
    retired_.erase(std::remove_if(retired_.begin(), retired_.end(),
                                  [periods](const Retired& retired) {
                                      return !retired.audioInPeriod ||
                                             periods > retired.periodsAtSwap;
                                  }),
                   retired_.end());
    return retired_.size();
}

void LivePlayer::addTrack(tavlo_source_t* source, std::shared_ptr<const PlanarAudio> audio) {
    add(std::make_shared<Track>(source, std::move(audio), nullptr, release_));
}

void LivePlayer::addTrack(tavlo_source_t* source, std::shared_ptr<FileStream> stream) {
    add(std::make_shared<Track>(source, nullptr, std::move(stream), release_));
}

void LivePlayer::add(std::shared_ptr<Track> track) {
    ASSERT_APP_THREAD(AppThread::Main);
    track->packetPlanes.assign(channels_, std::vector<float>(maxPacketFrames));
    for (auto& plane : track->packetPlanes)
        track->planePointers.push_back(plane.data());
    if (track->stream)
        track->stream->setActive(state_.load() == TransportState::Playing);
    track->queue.assign(channels_, {});
    for (auto& channel : track->queue)
        channel.reserve(maxQueuedFrames + maxPacketFrames);
    tracks_.push_back(std::move(track));
    publish({});
}

void LivePlayer::removeTrack(tavlo_source_t* source) {
    ASSERT_APP_THREAD(AppThread::Main);
    auto it = std::find_if(tracks_.begin(), tracks_.end(),
                           [&](const auto& track) { return track->source == source; });
    if (it == tracks_.end())
        return;
    std::vector<std::shared_ptr<Track>> dropped{std::move(*it)};
    tracks_.erase(it);
    publish(std::move(dropped));
}

void LivePlayer::streamsActive(bool active) {
    for (const auto& track : tracks_)
        if (track->stream)
            track->stream->setActive(active);
}

void LivePlayer::play() {
    if (position_.load() >= length())
        position_.store(0);
    state_.store(TransportState::Playing);
    streamsActive(true);
}

void LivePlayer::pause() {
    if (state_.load() == TransportState::Playing)
        state_.store(TransportState::Paused);
    streamsActive(false);
}

void LivePlayer::stop() {
    state_.store(TransportState::Stopped);
    position_.store(0);
    streamsActive(false);
}

void LivePlayer::seek(size_t frame) {
    position_.store(std::min(frame, length()));
    for (const auto& track : tracks_)
        if (track->stream)
            track->stream->wake();
}

size_t LivePlayer::length() const {
    return length_.load();
}

float LivePlayer::takePeak(tavlo_source_t* source) {
    ASSERT_APP_THREAD(AppThread::Main);
    for (const auto& track : tracks_)
        if (track->source == source)
            return track->peak.exchange(0.0f, std::memory_order_relaxed);
    return 0.0f;
}

uint64_t LivePlayer::chainNanoseconds(tavlo_source_t* source) const {
    ASSERT_APP_THREAD(AppThread::Main);
    for (const auto& track : tracks_)
        if (track->source == source)
            return track->chainNs.load(std::memory_order_relaxed);
    return 0;
}

bool LivePlayer::render(float* interleaved, uint32_t frames) {
    std::fill_n(interleaved, size_t(frames) * channels_, 0.0f);
    if (state_.load() != TransportState::Playing)
        return false;
    // Marked before the read of the list and cleared after its last use; the main thread
    // frees a replaced list only when it saw no period running or a later one finish.
    inPeriod_.store(true);
    const TrackList* list = published_.load();
    uint32_t done = 0;
    while (list && done < frames && state_.load() == TransportState::Playing) {
        size_t seen = position_.load();
        size_t position = seen;
        const size_t length = length_.load();
        if (position >= length) {
            if (!loop_.load() || length == 0) {
                state_.store(TransportState::Stopped);
                position_.store(0);
                break;
            }
            position = 0;
        }
        uint32_t chunk = std::min(frames - done, maxPacketFrames);
        renderChunk(*list, interleaved + size_t(done) * channels_, chunk, position);
        // A seek from the main thread meanwhile wins over our advance.
        position_.compare_exchange_strong(seen, position + chunk);
        done += chunk;
    }
    periodsDone_.fetch_add(1);
    inPeriod_.store(false);
    return true;
}

void LivePlayer::renderChunk(const TrackList& list, float* interleaved, uint32_t frames,
                             size_t position) {
    for (Track* trackPtr : list.tracks) {
        Track& track = *trackPtr;
        const PlanarAudio* audio = track.audio.get();
        tavlo_audio_data packet{};
        if (track.stream)
            track.stream->read(position, track.planePointers.data(), frames);
        for (size_t c = 0; c < channels_; ++c) {
            std::vector<float>& plane = track.packetPlanes[c];
            if (!track.stream)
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
        packet.timestamp = firstTimestampNs + track.deliveredFrames * 1000000000ull / sampleRate_;
        track.deliveredFrames += frames;
        packets_.fetch_add(1, std::memory_order_relaxed);
        const uint64_t chainStart = steadyNs();
        const tavlo_audio_data* out = tavlo_source_output_audio(track.source, &packet);
        const uint64_t chainTime = steadyNs() - chainStart;
        track.chainNs.fetch_add(chainTime, std::memory_order_relaxed);
        chainNs_.fetch_add(chainTime, std::memory_order_relaxed);
        if (out) {
            for (size_t c = 0; c < channels_; ++c) {
                std::vector<float>& queue = track.queue[c];
                const auto* samples = c < TAVLO_MAX_AUDIO_PLANES
                                          ? reinterpret_cast<const float*>(out->data[c])
                                          : nullptr;
                // Within the reserved capacity, so the queue never allocates here.
                const size_t returned =
                    std::min<size_t>(out->frames, maxQueuedFrames + maxPacketFrames);
                if (queue.size() + returned > maxQueuedFrames + maxPacketFrames)
                    queue.clear();
                if (samples)
                    queue.insert(queue.end(), samples, samples + returned);
                else
                    queue.insert(queue.end(), returned, 0.0f);
            }
        }
        float peak = 0.0f;
        for (size_t c = 0; c < channels_; ++c) {
            std::vector<float>& queue = track.queue[c];
            const size_t take = std::min<size_t>(frames, queue.size());
            for (size_t f = 0; f < take; ++f) {
                const float sample = queue[f];
                interleaved[f * channels_ + c] += sample;
                peak = std::max(peak, std::fabs(sample));
            }
            queue.erase(queue.begin(), queue.begin() + ptrdiff_t(take));
        }
        raisePeak(track.peak, peak);
    }
}
