#pragma once
// How the audio output keeps up: periods played, periods that ran late, device underflows,
// the time the audio thread spent rendering, and whether it got real-time scheduling. The
// output's audio thread writes these atomics (no lock, no allocation, no system call: the
// clocks are read through the vDSO); the main thread reads them for the status bar and the log.
#include <atomic>
#include <chrono>
#include <cstdint>

// What the audio thread's request for real-time scheduling came to.
enum class RealtimeScheduling : uint8_t {
    Unknown, // the audio thread has not started yet
    Granted, // it runs with a real-time policy
    Refused, // it runs at normal priority (schedulingError tells why, 0 when nothing asked)
};

struct AudioHealth {
    std::atomic<uint64_t> periods{0};
    // Periods whose audio was ready only after it was due (the render took longer than a
    // period, or the thread woke up too late to finish in time).
    std::atomic<uint64_t> latePeriods{0};
    // Periods the sound device reported it had run out of audio for.
    std::atomic<uint64_t> underflows{0};
    // Wall-clock time (ns since the epoch) of the last late period or underflow, 0 for none.
    std::atomic<int64_t> lastProblemNs{0};
    // Rendering time and the audio time it produced, both in nanoseconds: their ratio is the
    // audio thread's busy share.
    std::atomic<uint64_t> busyNs{0};
    std::atomic<uint64_t> playedNs{0};
    std::atomic<RealtimeScheduling> scheduling{RealtimeScheduling::Unknown};
    std::atomic<int> schedulingError{0}; // errno of the refused request

    // Audio thread: one period rendered from startNs to endNs (steady clock) that was due at
    // dueNs, with periodNs of audio in it.
    void periodRendered(uint64_t startNs, uint64_t endNs, uint64_t dueNs, uint64_t periodNs) {
        periods.fetch_add(1, std::memory_order_relaxed);
        busyNs.fetch_add(endNs - startNs, std::memory_order_relaxed);
        playedNs.fetch_add(periodNs, std::memory_order_relaxed);
        if (endNs > dueNs) {
            latePeriods.fetch_add(1, std::memory_order_relaxed);
            markProblem();
        }
    }
    // Audio thread: the device ran out of audio before this period.
    void underflow() {
        underflows.fetch_add(1, std::memory_order_relaxed);
        markProblem();
    }
    static uint64_t steadyNs() {
        return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
    }

  private:
    void markProblem() {
        lastProblemNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count(),
                            std::memory_order_relaxed);
    }
};

// The output's audio thread, once when it starts (outside any period): names itself
// "tavlo-audio" and asks for real-time scheduling, recording the outcome in health.
// alreadyAsked: the output's library asked on its own; only the outcome is checked.
void prepareAudioThread(AudioHealth& health, bool alreadyAsked);
