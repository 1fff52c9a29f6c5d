// The sound stream's refill logic over the platform's sound ring. The ring
// itself (device, buffers, play cursor) belongs to the platform backend; this
// unit decides what to write where and when the thread ends.
#include "audio/sound_stream.h"

#include <cstdlib>

namespace {

// The stream's thread entry keeps the record it was started with.
struct StreamModule {
    SoundStream* filling;
};
StreamModule stream_module = {&sound_stream};

// Bytes from write_pos up to the play cursor, going round the end of the
// ring. When they meet, the ring is either still empty (the first refill:
// all of it) or full with nothing played since the last refill: none.
uint32_t bytes_to_cursor(uint32_t write_pos, uint32_t cursor, bool primed) {
    if (write_pos == cursor) {
        return primed ? 0 : STREAM_RING_BYTES;
    }
    if (write_pos < cursor) {
        return cursor - write_pos;
    }
    return cursor - write_pos + STREAM_RING_BYTES;
}

// Locks bytes at at; a lost ring is restored and restarted between tries.
bool lock_with_retry(uint32_t at, uint32_t bytes, RingRegion* first, RingRegion* second) {
    for (int attempt = 0; attempt < STREAM_LOCK_ATTEMPTS; ++attempt) {
        if (ring_lock(at, bytes, first, second)) {
            return true;
        }
        ring_restart();
        thread_sleep_ms(STREAM_RETRY_MS);
    }
    return false;
}

// A requested stop ends the thread after the refill in progress.
bool stop_now(SoundStream& stream) {
    if (stream.stop_requested.load()) {
        stream.running.store(false);
        return true;
    }
    return false;
}

bool fill(SoundStream& stream) {
    uint32_t cursor = 0;
    if (!ring_play_cursor(&cursor) || cursor >= STREAM_RING_BYTES) {
        cursor = 0;
    }
    cursor &= ~(STREAM_FRAME_BYTES - 1);  // whole frames only
    const uint32_t n = bytes_to_cursor(stream.write_pos, cursor, stream.primed);
    if (n == 0) {
        return !stop_now(stream);
    }
    RingRegion first{nullptr, 0};
    RingRegion second{nullptr, 0};
    if (!lock_with_retry(stream.write_pos, n, &first, &second)) {
        // The device stays lost: end the thread and let stream_close go on.
        stream.running.store(false);
        return false;
    }
    if (stream.callback) {
        if (first.data && first.bytes != 0) {
            stream.callback(first.data, first.bytes);
        }
        if (second.data && second.bytes != 0) {
            stream.callback(second.data, second.bytes);
        }
    }
    ring_unlock(first, second);
    stream.primed = true;
    stream.write_pos += n;
    if (stream.write_pos >= STREAM_RING_BYTES) {
        stream.write_pos -= STREAM_RING_BYTES;
    }
    return !stop_now(stream);
}

// Static start-up: the foreground window for the device's cooperative
// level, a clean record, and stream_close at process exit.
struct StreamStartup {
    StreamStartup() {
        ring_note_foreground_window();
        stream_reset();
        std::atexit(stream_close);
    }
};

}  // namespace

// Built after the display (init priority 1001) and the frame buffer (1002).
SoundStream sound_stream __attribute__((init_priority(1003))) = {nullptr, nullptr, 0, false, {false}, {false}};
StreamStartup stream_startup __attribute__((init_priority(1003)));

void stream_reset() {
    sound_stream.thread = nullptr;
    sound_stream.write_pos = 0;
    sound_stream.primed = false;
    sound_stream.running.store(false);
    sound_stream.stop_requested.store(false);
}

bool stream_open() {
    if (!ring_open(STREAM_RING_BYTES, STREAM_RATE)) {
        return false;
    }
    // running is set before the thread exists: a thread that gives up at
    // once clears it, and stream_close never waits for a flag set late.
    sound_stream.running.store(true);
    sound_stream.thread = thread_start(stream_thread, &sound_stream);
    if (!sound_stream.thread) {
        sound_stream.running.store(false);
        return false;
    }
    return true;
}

bool stream_fill() {
    return fill(*stream_module.filling);
}

int stream_thread(void* stream) {
    if (!stream) {
        return 0;
    }
    stream_module.filling = static_cast<SoundStream*>(stream);
    while (stream_fill()) {
        thread_sleep_ms(STREAM_REFILL_MS);
    }
    return 0;
}

void stream_close() {
    while (sound_stream.running.load()) {
        sound_stream.stop_requested.store(true);
    }
    if (sound_stream.thread) {
        thread_close(sound_stream.thread);
    }
    ring_close();
    stream_reset();
}
