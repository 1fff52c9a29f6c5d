// The allocator callbacks of player_init and the engine's allocations
// through them.
#include "player/engine_memory.h"

namespace {

struct EngineMemory {
    void* (*alloc)(size_t size);   // kept after shutdown
    void (*release)(void* block);
};

EngineMemory engine_memory;

}  // namespace

void engine_memory_set(void* (*alloc)(size_t size), void (*release)(void* block)) {
    engine_memory.alloc = alloc;
    engine_memory.release = release;
}

void* engine_alloc(size_t size) {
    if (!engine_memory.alloc) return nullptr;
    return engine_memory.alloc(size);
}

void engine_free(void* block) {
    if (!block || !engine_memory.release) return;
    engine_memory.release(block);
}
