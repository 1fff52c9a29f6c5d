// A sound ring and threads for the stream's tests, in place of a platform
// backend: every call is counted, the play cursor is set by the test, and
// failures of the device, the cursor read and the lock can be ordered.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

struct LockCall {
    uint32_t at;
    uint32_t bytes;
};

struct FakeRing {
    std::vector<uint8_t> memory;     // the ring's bytes once ring_open ran
    std::atomic<uint32_t> cursor{0};
    int cursor_failures = 0;         // so many cursor reads fail next
    int lock_failures = 0;           // so many locks fail next; < 0: every one
    bool refuse_device = false;
    bool refuse_open = false;
    bool refuse_thread = false;
    // thread_start runs the entry on a real thread whose sleeps move the
    // cursor by the frames of their length, as a playing device would.
    bool real_threads = false;
    // Called in each thread_sleep_ms (on the sleeping thread).
    void (*on_sleep)(int ms) = nullptr;

    int devices_created = 0;
    int opens = 0;
    uint32_t open_bytes = 0;
    int open_rate = 0;
    int restarts = 0;
    int unlocks = 0;
    int closes = 0;
    int threads_started = 0;
    int threads_closed = 0;
    std::atomic<int> sleeps{0};
    std::vector<LockCall> locks;
    RingRegion unlocked_first{nullptr, 0};
    RingRegion unlocked_second{nullptr, 0};
};

extern FakeRing fake_ring;

// Back to a fresh fake with a ring of bytes bytes already open.
void fake_ring_reset(uint32_t bytes = 32768);
