#pragma once
/* Growable circular byte buffer. Not locked: one owner at a time (the filter's FIFOs belong to
 * one audio thread). Header-only so that the audio path inlines it. A push that does not fit
 * doubles the capacity (or grows to what is needed if that is more); nothing else allocates. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A byte pointer from a void pointer, without a C-style cast in C++ code. */
#ifdef __cplusplus
#define TAVLO_RING_BYTES(type, pointer) static_cast<type>(pointer)
#else
#define TAVLO_RING_BYTES(type, pointer) ((type)(pointer))
#endif

struct tavlo_ring {
    uint8_t* data;
    size_t size;     /* bytes held */
    size_t start;    /* offset of the first byte */
    size_t end;      /* offset one past the last byte (== start when empty or full) */
    size_t capacity; /* bytes allocated */
};

/* An offset advanced by at most one capacity, brought back into the ring: a compare instead of
 * a division on the audio path. */
static inline size_t tavlo_ring_wrap(const struct tavlo_ring* ring, size_t offset) {
    return offset >= ring->capacity ? offset - ring->capacity : offset;
}

static inline void tavlo_ring_init(struct tavlo_ring* ring) {
    memset(ring, 0, sizeof(*ring));
}

static inline void tavlo_ring_free(struct tavlo_ring* ring) {
    tavlo_free(ring->data);
    memset(ring, 0, sizeof(*ring));
}

/* Grows the capacity to at least capacity bytes, keeping the contents in order. */
static inline void tavlo_ring_reserve(struct tavlo_ring* ring, size_t capacity) {
    if (capacity <= ring->capacity)
        return;
    uint8_t* data = TAVLO_RING_BYTES(uint8_t*, tavlo_malloc(capacity));
    if (ring->size) {
        if (ring->start < ring->end) {
            memcpy(data, ring->data + ring->start, ring->size);
        } else {
            size_t head = ring->capacity - ring->start;
            memcpy(data, ring->data + ring->start, head);
            memcpy(data + head, ring->data, ring->end);
        }
    }
    tavlo_free(ring->data);
    ring->data = data;
    ring->start = 0;
    ring->end = ring->size;
    ring->capacity = capacity;
}

static inline void tavlo_ring_ensure_fits(struct tavlo_ring* ring, size_t extra) {
    size_t needed = ring->size + extra;
    if (needed <= ring->capacity)
        return;
    size_t doubled = ring->capacity * 2;
    tavlo_ring_reserve(ring, doubled > needed ? doubled : needed);
}

static inline void tavlo_ring_push_back(struct tavlo_ring* ring, const void* data, size_t size) {
    if (!size)
        return;
    tavlo_ring_ensure_fits(ring, size);
    size_t tail = ring->capacity - ring->end;
    if (size <= tail) {
        memcpy(ring->data + ring->end, data, size);
    } else {
        memcpy(ring->data + ring->end, data, tail);
        memcpy(ring->data, TAVLO_RING_BYTES(const uint8_t*, data) + tail, size - tail);
    }
    ring->end = tavlo_ring_wrap(ring, ring->end + size);
    ring->size += size;
}

/* Appends size zero bytes. */
static inline void tavlo_ring_push_back_zero(struct tavlo_ring* ring, size_t size) {
    if (!size)
        return;
    tavlo_ring_ensure_fits(ring, size);
    size_t tail = ring->capacity - ring->end;
    if (size <= tail) {
        memset(ring->data + ring->end, 0, size);
    } else {
        memset(ring->data + ring->end, 0, tail);
        memset(ring->data, 0, size - tail);
    }
    ring->end = tavlo_ring_wrap(ring, ring->end + size);
    ring->size += size;
}

/* Copies size bytes from the front without removing them; size must not exceed ring->size. */
static inline void tavlo_ring_peek_front(const struct tavlo_ring* ring, void* data, size_t size) {
    if (!size || size > ring->size)
        return;
    size_t head = ring->capacity - ring->start;
    if (size <= head) {
        memcpy(data, ring->data + ring->start, size);
    } else {
        memcpy(data, ring->data + ring->start, head);
        memcpy(TAVLO_RING_BYTES(uint8_t*, data) + head, ring->data, size - head);
    }
}

/* Removes size bytes from the front, copying them to data unless data is NULL. */
static inline void tavlo_ring_pop_front(struct tavlo_ring* ring, void* data, size_t size) {
    if (!size || size > ring->size)
        return;
    if (data)
        tavlo_ring_peek_front(ring, data, size);
    ring->start = tavlo_ring_wrap(ring, ring->start + size);
    ring->size -= size;
    if (!ring->size)
        ring->start = ring->end = 0;
}

/* Drops the contents, keeps the capacity. */
static inline void tavlo_ring_clear(struct tavlo_ring* ring) {
    ring->size = ring->start = ring->end = 0;
}

#ifdef __cplusplus
}
#endif
