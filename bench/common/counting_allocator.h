#pragma once
// Counts heap allocations made on one thread while a counter lives: malloc, calloc, realloc,
// posix_memalign, aligned_alloc, memalign and valloc, and through them operator new. Link
// counting_allocator.cpp into the benchmark program: it interposes those functions on the C
// library's own allocator.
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

  private:
    long start;
};

} // namespace bench
