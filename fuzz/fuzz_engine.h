// What the fuzz targets share: the name of their entry point, and the engine
// they load into, created with an allocator that counts the blocks it hands
// out, so that a target can check that an input released everything it
// allocated.
//
// The allocator keeps the emulated RAM's block when it is released and hands
// it out again for the next engine: a new block of that size each input cost
// the sanitizer's allocator fresh pages (an eighth of a played input's time).
// While kept, the block is poisoned, so that a use after release is still
// reported; the engine clears the RAM it is given.
//
// The regression tests compile the targets into one program, each with
// FUZZ_ENTRY set to a name of its own; libFuzzer calls the default name.
#pragma once

#include <cstddef>
#include <cstdlib>

#include <sanitizer/asan_interface.h>

#include "cpu/cpu.h"
#include "player/engine.h"
#include "player/player.h"

#ifndef FUZZ_ENTRY
#define FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

inline long fuzz_live_blocks = 0;
// Instructions the last engine of player_fuzz executed, read by its tests.
inline uint64_t fuzz_player_instructions = 0;

struct FuzzKeptBlock {
    void* block;        // null when none is kept
    void* handed_out;   // the kept block while an engine has it
};
inline FuzzKeptBlock fuzz_kept_ram{};

inline void* fuzz_counted_alloc(size_t size) {
    void* block = nullptr;
    if (size == CPU_RAM_ALLOC && fuzz_kept_ram.block && !fuzz_kept_ram.handed_out) {
        block = fuzz_kept_ram.block;
        ASAN_UNPOISON_MEMORY_REGION(block, size);
    } else {
        block = std::malloc(size);
        if (block && size == CPU_RAM_ALLOC && !fuzz_kept_ram.block) fuzz_kept_ram.block = block;
    }
    if (block == fuzz_kept_ram.block) fuzz_kept_ram.handed_out = block;
    if (block) ++fuzz_live_blocks;
    return block;
}

inline void fuzz_counted_release(void* block) {
    if (!block) return;
    --fuzz_live_blocks;
    if (block == fuzz_kept_ram.handed_out) {
        fuzz_kept_ram.handed_out = nullptr;
        ASAN_POISON_MEMORY_REGION(block, CPU_RAM_ALLOC);
        return;
    }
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
