// Headless host, sound half: the sound ring in memory, a sound clock driven
// by thread_sleep_ms, the played frames appended to a WAV file, and threads
// on the standard library.
#include "platform/headless_sound.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/memory_ring.h"
#include "platform/platform.h"
#include "platform/wav_header.h"

namespace {

constexpr uint32_t FRAME_BYTES = WAV_FRAME_BYTES;  // 16-bit stereo

struct HeadlessSound {
    HeadlessSoundOptions options;
    std::vector<uint8_t> ring;
    int rate = 0;
    uint32_t cursor = 0;          // byte offset the device plays next
    uint64_t clock_ms = 0;        // sound time: the sum of the stream's sleeps
    uint64_t frames_played = 0;
    std::FILE* wav = nullptr;
    uint64_t wav_data_bytes = 0;
    bool open = false;
};

HeadlessSound sound;
std::atomic<uint64_t> frames_played_shared{0};
// What the picture's thread may read: the sound clock while the ring is open.
std::atomic<bool> clock_running_shared{false};
std::atomic<uint64_t> clock_ms_shared{0};

// The RIFF header of 16-bit stereo PCM at rate with data_bytes of samples,
// written over the start of the file.
bool write_wav_header(std::FILE* file, int rate, uint64_t data_bytes) {
    uint8_t h[WAV_HEADER_BYTES];
    wav_header(h, uint32_t(rate), data_bytes);
    return std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, file) == sizeof h;
}

// The device plays frames frames from the cursor on.
void play(uint64_t frames) {
    const uint32_t size = uint32_t(sound.ring.size());
    while (frames > 0 && size > 0) {
        const uint32_t run = uint32_t(std::min<uint64_t>(frames * FRAME_BYTES, size - sound.cursor));
        if (sound.wav) {
            std::fwrite(sound.ring.data() + sound.cursor, 1, run, sound.wav);
            sound.wav_data_bytes += run;
        }
        sound.cursor = (sound.cursor + run) % size;
        frames -= run / FRAME_BYTES;
    }
}

// Waits (in real time) while the sound clock would run ahead of the
// picture's virtual clock, so that both cover the same stretch. A picture
// clock that stands still for ms milliseconds (no scene loop, or one that
// has ended) releases the sound; one that moves, however slowly on a busy
// machine, is waited for, up to a few seconds in all.
void keep_behind_picture(int ms) {
    constexpr int MAX_WAIT_MS = 5000;
    const int64_t per_second = clock_frequency();
    int64_t seen = clock_counter();
    int idle = 0;
    for (int waited = 0; waited < MAX_WAIT_MS && idle < ms; ++waited) {
        const int64_t now = clock_counter();
        if (double(sound.clock_ms + uint64_t(ms)) <= double(now) * 1000.0 / double(per_second)) {
            return;
        }
        idle = now == seen ? idle + 1 : 0;
        seen = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

void headless_sound_keep_up(int64_t picture_ms) {
    // The sound goes on while its next 30 ms sleep keeps it behind the
    // picture; the picture waits while the sound lags more than this. Both go
    // on in between, so they never wait for each other at the same time.
    constexpr uint64_t MAX_LAG_MS = 45;
    constexpr int IDLE_MS = 30;
    constexpr int MAX_WAIT_MS = 5000;
    uint64_t seen = clock_ms_shared.load();
    int idle = 0;
    for (int waited = 0; waited < MAX_WAIT_MS && idle < IDLE_MS; ++waited) {
        const uint64_t now = clock_ms_shared.load();
        if (!clock_running_shared.load() || picture_ms <= 0 || now + MAX_LAG_MS >= uint64_t(picture_ms)) {
            return;
        }
        idle = now == seen ? idle + 1 : 0;
        seen = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

struct PlatformThread {
    std::thread worker;
};

void headless_sound_configure(const HeadlessSoundOptions& options) {
    ring_close();
    sound = HeadlessSound{};
    sound.options = options;
    frames_played_shared = 0;
}

uint64_t headless_sound_frames_played() {
    return frames_played_shared.load();
}

void ring_note_foreground_window() {}

bool ring_create_device() {
    return !sound.options.refuse_device;
}

bool ring_open(uint32_t bytes, int rate) {
    if (bytes == 0 || bytes % FRAME_BYTES != 0 || rate <= 0) {
        return false;
    }
    ring_close();
    if (!sound.options.wav_path.empty()) {
        sound.wav = std::fopen(sound.options.wav_path.c_str(), "wb");
        if (!sound.wav || !write_wav_header(sound.wav, rate, 0)) {
            std::fprintf(stderr, "headless: cannot write %s\n", sound.options.wav_path.c_str());
            ring_close();
            return false;
        }
    }
    sound.ring.assign(bytes, 0);
    sound.rate = rate;
    sound.cursor = 0;
    sound.clock_ms = 0;
    sound.frames_played = 0;
    sound.wav_data_bytes = 0;
    frames_played_shared = 0;
    clock_ms_shared = 0;
    sound.open = true;
    clock_running_shared = true;
    return true;
}

bool ring_play_cursor(uint32_t* offset) {
    if (!sound.open) {
        return false;
    }
    *offset = sound.cursor;
    return true;
}

bool ring_lock(uint32_t at, uint32_t bytes, RingRegion* first, RingRegion* second) {
    if (!sound.open) {
        return false;
    }
    return memory_ring_lock(sound.ring.data(), uint32_t(sound.ring.size()), at, bytes, first, second);
}

void ring_unlock(const RingRegion&, const RingRegion&) {}

void ring_restart() {}

void ring_close() {
    if (sound.wav) {
        write_wav_header(sound.wav, sound.rate, sound.wav_data_bytes);
        std::fclose(sound.wav);
        sound.wav = nullptr;
    }
    clock_running_shared = false;
    sound.ring.clear();
    sound.ring.shrink_to_fit();
    sound.open = false;
}

PlatformThread* thread_start(int (*entry)(void* arg), void* arg) {
    auto* thread = new (std::nothrow) PlatformThread;
    if (!thread) {
        return nullptr;
    }
    try {
        thread->worker = std::thread([entry, arg] { entry(arg); });
    } catch (const std::system_error&) {
        delete thread;
        return nullptr;
    }
    return thread;
}

void thread_close(PlatformThread* thread) {
    if (thread) {
        if (thread->worker.joinable()) {
            thread->worker.join();
        }
        delete thread;
    }
}

// The stream's sleep is the sound clock's tick: the cursor moves on by the
// frames of ms milliseconds at the ring's rate.
void thread_sleep_ms(int ms) {
    if (ms <= 0) {
        return;
    }
    keep_behind_picture(ms);
    sound.clock_ms += uint64_t(ms);
    clock_ms_shared = sound.clock_ms;
    if (!sound.open) {
        return;
    }
    const uint64_t due = sound.clock_ms * uint64_t(sound.rate) / 1000;
    play(due - sound.frames_played);
    sound.frames_played = due;
    frames_played_shared = due;
}
