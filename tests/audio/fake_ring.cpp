// The fake sound ring: regions split at the ring's end as a device buffer's
// lock splits them.
#include "tests/audio/fake_ring.h"

#include <chrono>
#include <thread>

#include "platform/memory_ring.h"

FakeRing fake_ring;

struct PlatformThread {
    std::thread worker;
};

void fake_ring_reset(uint32_t bytes) {
    fake_ring.memory.assign(bytes, 0);
    fake_ring.cursor = 0;
    fake_ring.cursor_failures = 0;
    fake_ring.lock_failures = 0;
    fake_ring.refuse_device = fake_ring.refuse_open = fake_ring.refuse_thread = false;
    fake_ring.real_threads = false;
    fake_ring.on_sleep = nullptr;
    fake_ring.devices_created = fake_ring.opens = fake_ring.restarts = fake_ring.unlocks = 0;
    fake_ring.closes = fake_ring.threads_started = fake_ring.threads_closed = 0;
    fake_ring.open_bytes = 0;
    fake_ring.open_rate = 0;
    fake_ring.sleeps = 0;
    fake_ring.locks.clear();
    fake_ring.unlocked_first = fake_ring.unlocked_second = RingRegion{nullptr, 0};
}

void ring_note_foreground_window() {}

bool ring_create_device() {
    ++fake_ring.devices_created;
    return !fake_ring.refuse_device;
}

bool ring_open(uint32_t bytes, int rate) {
    ++fake_ring.opens;
    fake_ring.open_bytes = bytes;
    fake_ring.open_rate = rate;
    if (fake_ring.refuse_open) {
        return false;
    }
    fake_ring.memory.assign(bytes, 0);
    return true;
}

bool ring_play_cursor(uint32_t* offset) {
    if (fake_ring.cursor_failures > 0) {
        --fake_ring.cursor_failures;
        *offset = 0x7777;  // what a failed read leaves is not to be used
        return false;
    }
    *offset = fake_ring.cursor;
    return true;
}

bool ring_lock(uint32_t at, uint32_t bytes, RingRegion* first, RingRegion* second) {
    fake_ring.locks.push_back({at, bytes});
    if (fake_ring.lock_failures != 0) {
        if (fake_ring.lock_failures > 0) {
            --fake_ring.lock_failures;
        }
        return false;
    }
    return memory_ring_lock(fake_ring.memory.data(), uint32_t(fake_ring.memory.size()), at, bytes, first, second);
}

void ring_unlock(const RingRegion& first, const RingRegion& second) {
    ++fake_ring.unlocks;
    fake_ring.unlocked_first = first;
    fake_ring.unlocked_second = second;
}

void ring_restart() {
    ++fake_ring.restarts;
}

void ring_close() {
    ++fake_ring.closes;
}

PlatformThread* thread_start(int (*entry)(void* arg), void* arg) {
    if (fake_ring.refuse_thread) {
        return nullptr;
    }
    ++fake_ring.threads_started;
    auto* thread = new PlatformThread;
    if (fake_ring.real_threads) {
        thread->worker = std::thread([entry, arg] { entry(arg); });
    }
    return thread;
}

void thread_close(PlatformThread* thread) {
    ++fake_ring.threads_closed;
    if (thread->worker.joinable()) {
        thread->worker.join();
    }
    delete thread;
}

void thread_sleep_ms(int ms) {
    ++fake_ring.sleeps;
    if (fake_ring.on_sleep) {
        fake_ring.on_sleep(ms);
    }
    if (fake_ring.real_threads) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const uint32_t size = uint32_t(fake_ring.memory.size());
        const uint32_t step = uint32_t(ms) * 44100 / 1000 * 4;
        fake_ring.cursor = (fake_ring.cursor + step) % size;
    }
}
