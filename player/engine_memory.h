// The engine's memory: every block the engine owns comes from the allocator
// callbacks given to player_init, kept here (and after player_shutdown, for
// blocks still to be released).
//
// Entry points: engine_memory_set, engine_alloc, engine_free.
#pragma once

#include <cstddef>

// Stores the callbacks of player_init.
void engine_memory_set(void* (*alloc)(size_t size), void (*release)(void* block));

// Allocation through the stored callbacks: null when no callback is stored or
// it fails. engine_free ignores null.
void* engine_alloc(size_t size);
void engine_free(void* block);
