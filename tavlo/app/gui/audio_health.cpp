/*
 * Sets up the audio thread: marks and names it, asks for SCHED_FIFO unless it is already real-time
 * or was already asked for, and publishes the outcome through AudioHealth.
 */
#include "gui/audio_health.h"

#include <cerrno>
#include <pthread.h>
#include <sched.h>

#include "app_thread.h"

namespace {
// A middle real-time priority: above normal threads, below the sound server's own.
constexpr int audioRealtimePriority = 10;

bool runsRealtime() {
    int policy = SCHED_OTHER;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0)
        return false;
    return policy == SCHED_FIFO || policy == SCHED_RR;
}
} // namespace

void prepareAudioThread(AudioHealth& health, bool alreadyAsked) {
    setCurrentAppThread(AppThread::Audio);
    nameCurrentThread("tavlo-audio");
    int error = 0;
    if (!runsRealtime() && !alreadyAsked) {
        sched_param param{};
        param.sched_priority = audioRealtimePriority;
        error = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }
    // Reads the policy back, so the outcome rests on what the thread really runs with.
    const bool granted = runsRealtime();
    if (!granted && error == 0 && alreadyAsked)
        error = EPERM; // the library's request left the thread at normal priority
    // Stored before scheduling, whose release store makes this value visible to a reader that
    // loads scheduling with acquire.
    health.schedulingError.store(granted ? 0 : error, std::memory_order_relaxed);
    health.scheduling.store(granted ? RealtimeScheduling::Granted : RealtimeScheduling::Refused,
                            std::memory_order_release);
}
