// Allocation wrappers with a live-allocation counter, so that tests and the application can
// check that every buffer handed out by the library (and by modules through it) is freed.
// Any thread.
#include <tavlo/base.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<long> liveAllocations{0};
}

extern "C" {

void* tavlo_malloc(size_t size) {
    // A zero-size request still gives a distinct pointer, so callers can tell it from failure.
    void* ptr = std::malloc(size ? size : 1);
    if (ptr)
        liveAllocations.fetch_add(1, std::memory_order_relaxed);
    return ptr;
}

void* tavlo_calloc(size_t count, size_t size) {
    void* ptr = std::calloc(count ? count : 1, size ? size : 1);
    if (ptr)
        liveAllocations.fetch_add(1, std::memory_order_relaxed);
    return ptr;
}

void* tavlo_realloc(void* ptr, size_t size) {
    // realloc(ptr, 0) may free and return NULL; keep one byte instead so that the counter and
    // the caller agree on whether ptr is still live.
    void* grown = std::realloc(ptr, size ? size : 1);
    if (grown && !ptr)
        liveAllocations.fetch_add(1, std::memory_order_relaxed);
    return grown;
}

void tavlo_free(void* ptr) {
    if (!ptr)
        return;
    liveAllocations.fetch_sub(1, std::memory_order_relaxed);
    std::free(ptr);
}

char* tavlo_strdup(const char* text) {
    if (!text)
        return nullptr;
    size_t len = std::strlen(text);
    char* copy = static_cast<char*>(tavlo_malloc(len + 1));
    if (copy)
        std::memcpy(copy, text, len + 1);
    return copy;
}

long tavlo_allocation_count(void) {
    return liveAllocations.load(std::memory_order_relaxed);
}

} // extern "C"
