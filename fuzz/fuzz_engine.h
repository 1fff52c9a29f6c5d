// The engine as the fuzz targets use it: created once, with an allocator that
// counts the blocks it hands out, so that a target can check that an input
// released everything it allocated.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "player/player.h"

inline long fuzz_live_blocks = 0;

inline void* fuzz_counted_alloc(size_t size) {
    void* block = std::malloc(size);
    if (block) ++fuzz_live_blocks;
    return block;
}

inline void fuzz_counted_release(void* block) {
    if (block) --fuzz_live_blocks;
    std::free(block);
}

// The one engine of the process, or null when it cannot be created.
inline PlayerEngine* fuzz_engine() {
    static PlayerEngine* engine = [] {
        PlayerParams params{};
        params.alloc = fuzz_counted_alloc;
        params.release = fuzz_counted_release;
        return player_init(&params);
    }();
    return engine;
}
