#pragma once
// Counts heap allocations made through operator new on one thread while a counter lives.
// Link counting_allocator.cpp into the benchmark program (it replaces operator new/delete).
#include <atomic>

namespace bench {

extern std::atomic<long> countedAllocations;
extern thread_local bool countingOnThisThread;

// Counts the allocations of the current thread while it lives.
class AllocationCounter {
  public:
    AllocationCounter() : start(countedAllocations.load()) { countingOnThisThread = true; }
    ~AllocationCounter() { countingOnThisThread = false; }
    long count() const { return countedAllocations.load() - start; }
    // What runs in between is not audio-thread work (the main thread's part).
    template <typename Work> void uncounted(Work work) {
        countingOnThisThread = false;
        work();
        countingOnThisThread = true;
    }

  private:
    long start;
};

} // namespace bench
