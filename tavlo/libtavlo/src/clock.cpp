// Monotonic clock for timestamps and timeouts. Any thread.
#include <tavlo/base.h>

#include <time.h>

extern "C" uint64_t tavlo_time_ns(void) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}
