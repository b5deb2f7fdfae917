#include "counting_allocator.h"

#include <cstdlib>
#include <new>

namespace bench {
std::atomic<long> countedAllocations{0};
thread_local bool countingOnThisThread = false;
} // namespace bench

void* operator new(std::size_t size) {
    if (bench::countingOnThisThread)
        bench::countedAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
