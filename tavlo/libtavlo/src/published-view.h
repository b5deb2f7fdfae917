#pragma once
// Data an audio thread reads on every packet while other threads change it now and then,
// handed over without a lock: an immutable view behind an atomic pointer, replaced whole.
//
// A reader announces itself in one of two reader counts before it reads the pointer and
// leaves the count when done: two atomic adds per packet, no lock, no system call. A writer
// puts the new view in place, then waits until every reader that may have read the old one
// has left: it turns the counts twice, so that readers arriving meanwhile count in the other
// one and never hold the wait up for more than one packet. Only then is the old view freed,
// which is what lets a caller say "nothing removed still runs once this returns".
//
// A writer on a thread that is itself reading the view (a callback changing its own chain)
// cannot wait for itself: its old view is kept and freed by the next writer that waits, or
// with the whole.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tavlo {

template <typename View> class PublishedView {
  public:
    explicit PublishedView(std::unique_ptr<View> first) : current_(first.release()) {}
    // No reader or writer may be left.
    ~PublishedView() { delete current_.load(); }
    PublishedView(const PublishedView&) = delete;
    PublishedView& operator=(const PublishedView&) = delete;

    // The reading thread, for the length of one pass (one packet). The view returned by
    // latest() stays valid until the reader is gone.
    class Reader {
      public:
        explicit Reader(PublishedView& published) : published_(published) {
            slot_ = published.epoch_.load(std::memory_order_seq_cst) & 1u;
            published.readers_[slot_].fetch_add(1, std::memory_order_seq_cst);
            previous_ = readingNow();
            readingNow() = this;
        }
        ~Reader() {
            readingNow() = previous_;
            published_.readers_[slot_].fetch_sub(1, std::memory_order_release);
        }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        // The newest view, changes made by callbacks of this pass included.
        const View& latest() const { return *published_.current_.load(std::memory_order_seq_cst); }

      private:
        friend class PublishedView;
        PublishedView& published_;
        unsigned slot_ = 0;
        Reader* previous_ = nullptr; // the reader this thread had open before (nested passes)
    };

    // A writing thread, under the caller's lock that orders the writers (so that the views
    // go in place in the order they were made): puts `next` in place and gives back the view
    // it replaced, for retire().
    std::unique_ptr<View> swap(std::unique_ptr<View> next) {
        return std::unique_ptr<View>(current_.exchange(next.release(), std::memory_order_seq_cst));
    }

    // The writing thread, after swap and outside the caller's lock (a reader may be waiting
    // for that lock): returns once no reader can still be using `old` and frees it, unless
    // this thread reads the view itself (see above).
    void retire(std::unique_ptr<View> old) {
        if (readingOnThisThread()) {
            std::lock_guard<std::mutex> lock(retiredLock_);
            retired_.push_back(std::move(old));
            return;
        }
        std::vector<std::unique_ptr<View>> retired;
        {
            std::lock_guard<std::mutex> lock(retiredLock_);
            retired.swap(retired_);
        }
        std::lock_guard<std::mutex> turns(turnLock_);
        for (int turn = 0; turn < 2; ++turn) {
            const unsigned slot = epoch_.fetch_add(1, std::memory_order_seq_cst) & 1u;
            for (int spins = 0; readers_[slot].load(std::memory_order_seq_cst) != 0; ++spins) {
                if (spins < 64)
                    std::this_thread::yield();
                else
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        }
        // old and the retired views go here, with no reader left on any of them.
    }

  private:
    static Reader*& readingNow() {
        static thread_local Reader* reader = nullptr;
        return reader;
    }
    bool readingOnThisThread() const {
        for (const Reader* reader = readingNow(); reader; reader = reader->previous_)
            if (&reader->published_ == this)
                return true;
        return false;
    }

    std::atomic<View*> current_;
    std::atomic<unsigned> epoch_{0};
    std::atomic<int> readers_[2] = {0, 0};
    std::mutex turnLock_; // writers: one at a time turns the counts
    std::mutex retiredLock_;
    std::vector<std::unique_ptr<View>> retired_; // replaced by a thread that was reading
};

} // namespace tavlo
