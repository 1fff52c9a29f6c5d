// The calling thread's allocator callbacks.
#include "player/engine_memory.h"

namespace {

thread_local EngineMemory thread_memory = {nullptr, nullptr};

}  // namespace

void engine_memory_set(void* (*alloc)(size_t size), void (*release)(void* block)) {
    thread_memory = {alloc, release};
}

void* engine_alloc(size_t size) {
    if (!thread_memory.alloc) return nullptr;
    return thread_memory.alloc(size);
}

void engine_free(void* block) {
    if (!block || !thread_memory.release) return;
    thread_memory.release(block);
}

EngineMemory engine_memory_swap(const EngineMemory& memory) {
    const EngineMemory saved = thread_memory;
    thread_memory = memory;
    return saved;
}
