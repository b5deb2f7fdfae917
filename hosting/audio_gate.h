#pragma once
// The audio thread's door to an effect's process(): the settings and main threads close it
// before a lifecycle call and wait until a block under way has left; the audio thread never
// waits and, in the steady state, pays two plain stores and two plain loads per block.
//
// The audio side announces itself (inside = true) and then looks at the door; the closing
// side shuts the door and then looks for the audio thread. Both orders need a full barrier
// between the store and the load; the audio thread's half costs nothing because the closing
// side makes every thread of the process pass a barrier (the kernel's membarrier) instead.
// Where the kernel lacks it, both sides pass a read-modify-write of one shared cell instead.
#include <atomic>

class AudioGate {
  public:
    // Uses the kernel barrier where it exists, unless told not to (tests of the other path).
    explicit AudioGate(bool useKernelBarrier = true);

    // Audio thread. True when the door is open; the caller then runs its block and calls
    // leave(). False: the block is skipped, nothing to undo.
    bool tryEnter() {
        // A door seen closed is closed: skip without announcing, so that an audio thread that
        // keeps trying (blocks back to back) never holds up the closing side's wait below.
        if (!open.load(std::memory_order_relaxed))
            return false;
        inside.store(true, std::memory_order_relaxed);
        barrierOnAudioSide();
        if (open.load(std::memory_order_acquire))
            return true;
        inside.store(false, std::memory_order_release);
        return false;
    }
    // Audio thread, after a tryEnter that returned true.
    void leave() { inside.store(false, std::memory_order_release); }

    // Settings or main thread (one at a time). open(): from now on blocks get in; everything
    // done before is seen by them. close(): returns once no block is inside and none will get
    // in until the next open(); what the blocks did is seen by the caller.
    void openDoor() { open.store(true, std::memory_order_release); }
    void close();

    // Any thread; for tests.
    bool isOpen() const { return open.load(std::memory_order_relaxed); }

  private:
    void barrierOnAudioSide() const {
        if (asymmetric)
            std::atomic_signal_fence(std::memory_order_seq_cst); // the compiler's order only
        else
            fullBarrier();
    }
    // Where the kernel barrier is missing: both sides pass through one read-modify-write of
    // the same cell, which orders each side's store before its load.
    void fullBarrier() const { barrierCell.fetch_add(0, std::memory_order_acq_rel); }

    std::atomic<bool> open{false};
    std::atomic<bool> inside{false};
    mutable std::atomic<unsigned> barrierCell{0};
    // The process is registered for the kernel's expedited membarrier.
    const bool asymmetric;
};
