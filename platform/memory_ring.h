// The ring_lock of a backend whose sound ring is a block of host memory
// (headless, SDL): the bytes from at on, split in two where they run past
// the ring's end.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/platform.h"

// False if at lies outside the ring or bytes exceed it.
inline bool memory_ring_lock(uint8_t* ring, uint32_t size, uint32_t at, uint32_t bytes, RingRegion* first,
                             RingRegion* second) {
    if (at >= size || bytes > size) {
        return false;
    }
    const uint32_t head = std::min(bytes, size - at);
    *first = RingRegion{ring + at, head};
    *second = head < bytes ? RingRegion{ring, bytes - head} : RingRegion{nullptr, 0};
    return true;
}
