// The allocator callbacks every block of the engine comes from. Each engine
// keeps those given to it; the entry points that may allocate or free make
// them the callbacks of the calling thread for the length of the call
// (with_engine_memory), so that the loaders, streams and depacker below them
// need no engine. A thread's callbacks are its own: engines on different
// threads never touch each other's.
//
// Entry points: engine_memory_set, engine_alloc, engine_free, with_engine_memory.
#pragma once

#include <cstddef>

struct EngineMemory {
    void* (*alloc)(size_t size);
    void (*release)(void* block);
};

// Makes alloc and release the calling thread's callbacks (kept until set again).
void engine_memory_set(void* (*alloc)(size_t size), void (*release)(void* block));

// A block from the calling thread's callbacks, or null when it fails or there is none.
void* engine_alloc(size_t size);
// Gives a block back through the calling thread's callbacks (null does nothing).
void engine_free(void* block);

// Makes memory the calling thread's callbacks and returns those it had.
EngineMemory engine_memory_swap(const EngineMemory& memory);

// Runs body with the callbacks of one engine as the calling thread's and
// gives the thread its own back; body's result. (A plain call and no
// destructor: the library stays free of the C++ runtime's unwinding.)
template <class Body> auto with_engine_memory(const EngineMemory& memory, Body&& body) {
    const EngineMemory saved = engine_memory_swap(memory);
    auto result = body();
    engine_memory_swap(saved);
    return result;
}
