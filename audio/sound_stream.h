// The sound stream: a 32 KiB looping ring of 16-bit stereo PCM at 44,100 Hz
// that the sound device plays on its own, and a thread that refills it every
// 30 ms from the last write position up to the play cursor through a fill
// routine. Every sample is thus played about one ring length (185.8 ms)
// after it was written.
//
// The first refill writes the whole ring. After it the ring is always full up
// to the cursor, so a cursor that still stands at the write position means
// that nothing has been played since: the refill writes nothing. (A device
// that has not started yet, or a sound server that takes seconds to start
// its stream, would otherwise have its unplayed ring written over and over,
// and the music's start would never be heard.)
//
// The only data the streaming thread shares with the main thread are the
// one-byte flags running and stop_requested (and the music's silence flag),
// each written by one thread and polled by the other.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

constexpr uint32_t STREAM_RING_BYTES = 32768;  // 8,192 frames, about 185.8 ms
constexpr int STREAM_RATE = 44100;             // frames per second
constexpr uint32_t STREAM_FRAME_BYTES = 4;     // left and right, 16 bits each
constexpr int STREAM_REFILL_MS = 30;           // sleep between refills
// A ring that stays unlockable this many times in a row (restarted and
// STREAM_RETRY_MS apart) counts as a lost device: the thread ends.
constexpr int STREAM_LOCK_ATTEMPTS = 50;
constexpr int STREAM_RETRY_MS = 10;

using StreamCallback = void (*)(void* region, uint32_t bytes);

struct SoundStream {
    StreamCallback callback;          // fills one locked region of the ring
    PlatformThread* thread;           // the streaming thread; null when none
    uint32_t write_pos;               // where the next refill starts, 0 .. 32,767
    bool primed;                      // the first refill has filled the whole ring
    std::atomic<bool> running;        // the thread refills; cleared by the thread
    std::atomic<bool> stop_requested; // set by stream_close: the thread should end
};
static_assert(sizeof(std::atomic<bool>) == 1 && std::atomic<bool>::is_always_lock_free,
              "the hand-over flags are single lock-free bytes");

// The process's one stream. Built during static start-up, which also notes
// the foreground window and registers stream_close to run at exit.
extern SoundStream sound_stream;

// Sets up the ring on the device made by ring_create_device, starts it and
// the streaming thread. False at the first step that fails; what was made
// stays until stream_close.
bool stream_open();
// One refill of sound_stream. False when the thread should end: a stop was
// requested, or the ring stayed unlockable (running is then clear too).
bool stream_fill();
// The streaming thread's body: refills stream every 30 ms until stream_fill
// says to end. Returns 0.
int stream_thread(void* stream);
// Ends the thread (waits for it to clear running), releases the ring and
// the device and resets the record. Does nothing the second time.
void stream_close();
// Every field but callback back to its initial value.
void stream_reset();
