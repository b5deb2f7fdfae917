#include "hosting/audio_gate.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

// Once per process: the registration the expedited membarrier needs.
bool registerExpeditedBarrier() {
    static const bool registered = [] {
        const long commands = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
        if (commands < 0 || !(commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED))
            return false;
        return syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    }();
    return registered;
}

} // namespace

AudioGate::AudioGate(bool useKernelBarrier)
    : asymmetric(useKernelBarrier && registerExpeditedBarrier()) {}

void AudioGate::close() {
    open.store(false, std::memory_order_relaxed);
    // After the barrier every audio thread has either published inside = true (and we see it
    // below) or will see the door closed.
    // The barrier cannot fail once the process is registered.
    if (asymmetric)
        syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
    else
        fullBarrier();
    // A block that got in before the door closed finishes first: at most one process() call.
    for (int spins = 0; inside.load(std::memory_order_acquire); ++spins) {
        if (spins < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}
