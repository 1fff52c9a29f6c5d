// What the fuzz targets share: the name of their entry point, and the engine
// they load into, created with an allocator that counts the blocks it hands
// out, so that a target can check that an input released everything it
// allocated.
//
// The regression tests compile the targets into one program, each with
// FUZZ_ENTRY set to a name of its own; libFuzzer calls the default name.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "player/engine.h"
#include "player/player.h"

#ifndef FUZZ_ENTRY
#define FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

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

// The current engine, or a new one with the counting allocator; null when it
// cannot be created.
inline PlayerEngine* fuzz_engine() {
    if (PlayerEngine* engine = engine_current()) return engine;
    PlayerParams params{};
    params.alloc = fuzz_counted_alloc;
    params.release = fuzz_counted_release;
    return player_init(&params);
}
