#include "counting_allocator.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace bench {
std::atomic<long> countedAllocations{0};
thread_local bool countingOnThisThread = false;
} // namespace bench

// The C library's allocator under its own names, so that the functions below can stand in
// for the public ones in this program and in every library it loads.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace {
inline void note() {
    if (bench::countingOnThisThread)
        bench::countedAllocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

extern "C" {

void* malloc(size_t size) {
    note();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    note();
    return __libc_calloc(count, size);
}

void* realloc(void* p, size_t size) {
    note();
    return __libc_realloc(p, size);
}

void free(void* p) {
    __libc_free(p);
}

void* memalign(size_t alignment, size_t size) {
    note();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    note();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    note();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr && size != 0)
        return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(size_t size) {
    note();
    return __libc_memalign(size_t(sysconf(_SC_PAGESIZE)), size);
}

} // extern "C"
