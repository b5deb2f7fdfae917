/*
 * Moves a file's audio from a decoding thread to the audio thread through a fixed head and a ring.
 * open() fills the head, leaves the reader at its end and then hands it to readAhead(), which
 * loops: answer a move, fill the ring chunk by chunk, sleep. read() serves from the head first,
 * then from the ring; when its position is not the ring's next frame, it asks for a move and
 * leaves silence. Until moved_ catches up with requested_, the ring's start and counters belong to
 * the read-ahead thread, so at most one move is under way. The mutex guards only the sleep flags,
 * and read() does not touch it.
 */
#include "gui/file_stream.h"

#include <algorithm>
#include <chrono>

#include "app_thread.h"

namespace {
// The first seconds kept for good, and the ring's length, in seconds of audio.
constexpr size_t headSeconds = 2;
constexpr size_t ringSeconds = 4;
// Frames decoded per step of the read-ahead.
constexpr size_t chunkFrames = 4096;
// How often an active read-ahead tops the ring up: far more often than it takes a period to
// drain what one step writes.
constexpr auto activeInterval = std::chrono::milliseconds(40);
} // namespace

std::shared_ptr<FileStream> FileStream::open(const std::string& path, uint32_t sampleRate,
                                             tavlo_speaker_layout speakers, std::string& error) {
    std::shared_ptr<FileStream> stream(new FileStream);
    stream->reader_ = std::make_unique<AudioFileReader>();
    if (!stream->reader_->open(path, sampleRate, speakers, error))
        return nullptr;
    stream->frames_ = stream->reader_->frames();
    stream->channels_ = stream->reader_->channelCount();
    // At 48000 Hz the head is 96000 frames. A file of 30000 frames fits in it whole, and the ring
    // then has nothing to decode.
    stream->headFrames_ = std::min(stream->frames_, headSeconds * sampleRate);
    stream->head_.assign(stream->channels_, std::vector<float>(stream->headFrames_));
    std::vector<float*> planes(stream->channels_);
    size_t done = 0;
    while (done < stream->headFrames_) {
        for (size_t c = 0; c < planes.size(); ++c)
            planes[c] = stream->head_[c].data() + done;
        const size_t n = stream->reader_->read(planes.data(), stream->headFrames_ - done);
        if (n == 0)
            break;
        done += n;
    }
    if (stream->reader_->failed() || done != stream->headFrames_) {
        error = path + ": " +
                (stream->reader_->failed() ? stream->reader_->error() : "the file ended early");
        return nullptr;
    }
    stream->ringFrames_ = ringSeconds * sampleRate;
    stream->ring_.assign(stream->channels_, std::vector<float>(stream->ringFrames_));
    // The ring goes on where the head ends; the reader is there already.
    stream->ringStart_ = stream->headFrames_;
    stream->requestedPosition_.store(stream->headFrames_);
    stream->fileDone_ = stream->headFrames_ >= stream->frames_;
    // The thread gets a raw pointer: a shared_ptr would keep the stream alive, and the destructor
    // that stops the thread would not run. It starts last, once all it reads is set.
    stream->thread_ = std::thread([raw = stream.get()] { raw->readAhead(); });
    return stream;
}

FileStream::~FileStream() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        stopping_ = true;
    }
    wakeUp_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void FileStream::setActive(bool active) {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        if (active_ == active)
            return;
        active_ = active;
        // The waits in readAhead() test woken_, not active_, so without this an inactive thread
        // would sleep on.
        woken_ = true;
    }
    wakeUp_.notify_one();
}

void FileStream::wake() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        woken_ = true;
    }
    wakeUp_.notify_one();
}

void FileStream::readAhead() {
    nameCurrentThread("tavlo-read");
    for (;;) {
        const uint64_t requested = requested_.load(std::memory_order_acquire);
        if (requested != moved_.load(std::memory_order_relaxed)) {
            // The acquire load of requested_ makes this position visible. It cannot change before
            // moved_ is stored below, because read() asks for nothing new until then.
            moveRing(requestedPosition_.load(std::memory_order_relaxed));
            moved_.store(requested, std::memory_order_release);
        }
        while (fillRing()) {
            if (requested_.load(std::memory_order_acquire) != requested)
                break; // a move waits: it comes first
        }
        std::unique_lock<std::mutex> lock(wakeMutex_);
        if (stopping_)
            return;
        // The audio thread notifies nobody, so a request that comes after this check waits for the
        // next wake-up: up to activeInterval while active, until wake() or setActive() otherwise.
        if (requested_.load(std::memory_order_acquire) != requested)
            continue;
        if (active_)
            wakeUp_.wait_for(lock, activeInterval, [this] { return stopping_ || woken_; });
        else
            wakeUp_.wait(lock, [this] { return stopping_ || woken_; });
        woken_ = false;
        if (stopping_)
            return;
    }
}

void FileStream::moveRing(size_t position) {
    // The audio thread takes nothing while the move is under way: the counters are ours.
    position = std::max(position, headFrames_);
    reader_->seek(position);
    ringStart_ = position;
    written_.store(0, std::memory_order_relaxed);
    taken_.store(0, std::memory_order_relaxed);
    fileDone_ = position >= frames_;
}

bool FileStream::fillRing() {
    if (fileDone_)
        return false;
    const uint64_t written = written_.load(std::memory_order_relaxed);
    const uint64_t taken = taken_.load(std::memory_order_acquire);
    const size_t room = ringFrames_ - size_t(written - taken);
    // Only whole chunks of room count. At 48000 Hz the ring has 192000 frames; after 46 full
    // chunks 188416 are written, and with none taken the 3584 left are too few.
    if (room < chunkFrames)
        return false;
    const size_t at = size_t(written % ringFrames_);
    const size_t count = std::min(chunkFrames, ringFrames_ - at); // up to the ring's end
    std::vector<float*> planes(channels_);
    for (size_t c = 0; c < channels_; ++c)
        planes[c] = ring_[c].data() + at;
    const size_t n = reader_->read(planes.data(), count);
    // Getting no frames counts as the end, and fileDone_ stays set until moveRing() works it out
    // again.
    if (n == 0) {
        fileDone_ = true;
        return false;
    }
    // Published only after the samples are in place; the release pairs with the acquire in read().
    written_.store(written + n, std::memory_order_release);
    return true;
}

void FileStream::read(size_t position, float* const* planes, size_t count) {
    // Silence comes first, so each early return below leaves valid output.
    for (size_t c = 0; c < channels_; ++c)
        std::fill_n(planes[c], count, 0.0f);
    if (position >= frames_)
        return;
    count = std::min(count, frames_ - position);
    size_t done = 0;
    // The head first.
    if (position < headFrames_) {
        // With a head of 96000 frames, position 95800 and count 480, 200 frames come from here and
        // 280 from the ring, starting at 96000.
        done = std::min(count, headFrames_ - position);
        for (size_t c = 0; c < channels_; ++c)
            std::copy_n(head_[c].begin() + ptrdiff_t(position), done, planes[c]);
    }
    const size_t from = position + done; // >= headFrames_ when more is wanted
    const size_t wanted = count - done;
    if (moved_.load(std::memory_order_acquire) != asked_) {
        starved_.fetch_add(wanted, std::memory_order_relaxed);
        return; // the ring is being moved: its counters belong to the read-ahead thread
    }
    const uint64_t taken = taken_.load(std::memory_order_relaxed);
    // Playing the head, the ring should wait right behind it; otherwise where we are.
    const size_t ringWanted = wanted == 0 ? headFrames_ : from;
    // ringStart_ + taken is the file position of the ring's next frame. After a jump back into the
    // head this differs, so the ring is moved while the head plays.
    if (ringWanted != ringStart_ + taken) {
        requestedPosition_.store(ringWanted, std::memory_order_relaxed);
        requested_.store(++asked_, std::memory_order_release);
        starved_.fetch_add(wanted, std::memory_order_relaxed);
        return;
    }
    if (wanted == 0)
        return;
    const uint64_t written = written_.load(std::memory_order_acquire);
    // If only 100 of 480 frames are there, the other 380 stay silent. A caller that still moves on
    // by 480 then misses the ring's position, and its next call asks for a move.
    const size_t n = std::min<size_t>(wanted, size_t(written - taken));
    for (size_t f = 0; f < n;) {
        const size_t at = size_t((taken + f) % ringFrames_);
        // At most two runs: from index 191900 of 192000, 480 frames split into 100 and 380.
        const size_t run = std::min(n - f, ringFrames_ - at);
        for (size_t c = 0; c < channels_; ++c)
            std::copy_n(ring_[c].begin() + ptrdiff_t(at), run, planes[c] + done + f);
        f += run;
    }
    // Released after the copy, as the read-ahead thread may overwrite these frames from here on.
    taken_.store(taken + n, std::memory_order_release);
    if (n < wanted)
        starved_.fetch_add(wanted - n, std::memory_order_relaxed);
}
