// SDL2 host, sound half: the sound ring in our own memory, played by an SDL
// audio device at 44,100 Hz, 16-bit stereo. The device's callback copies
// from the play cursor onwards and moves the cursor, so the ring behaves as
// a looping device buffer: the stream refills what has been played. A lock
// of the ring holds the device's lock until the unlock, as a locked device
// buffer would: the first refill writes the whole ring, cursor included,
// and the callback must not read it meanwhile. Threads are SDL threads.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/memory_ring.h"
#include "platform/platform.h"

namespace {

struct SdlSound {
    std::vector<uint8_t> ring;
    std::atomic<uint32_t> cursor{0};  // byte offset the device plays next
    SDL_AudioDeviceID device = 0;
    bool audio_started = false;
};

SdlSound sound;

// Runs on SDL's audio thread: the next len bytes of the ring, going round.
void SDLCALL play(void*, Uint8* out, int len) {
    const uint32_t size = uint32_t(sound.ring.size());
    uint32_t at = sound.cursor.load(std::memory_order_acquire);
    uint32_t left = len > 0 ? uint32_t(len) : 0;
    while (left > 0 && size > 0) {
        const uint32_t run = std::min(left, size - at);
        std::memcpy(out, sound.ring.data() + at, run);
        out += run;
        left -= run;
        at = (at + run) % size;
    }
    sound.cursor.store(at, std::memory_order_release);
}

}  // namespace

void ring_note_foreground_window() {}

bool ring_create_device() {
    if (!sound.audio_started) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            return false;
        }
        sound.audio_started = true;
    }
    return true;
}

bool ring_open(uint32_t bytes, int rate) {
    if (!sound.audio_started || sound.device != 0 || bytes == 0 || bytes % 4 != 0) {
        return false;
    }
    sound.ring.assign(bytes, 0);
    sound.cursor.store(0);
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = rate;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;  // 23 ms a callback, well inside the 30 ms refill
    want.callback = play;
    SDL_AudioSpec have;
    // No changes allowed: SDL converts when the hardware differs.
    sound.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (sound.device == 0) {
        return false;
    }
    SDL_PauseAudioDevice(sound.device, 0);
    return true;
}

bool ring_play_cursor(uint32_t* offset) {
    if (sound.device == 0) {
        return false;
    }
    *offset = sound.cursor.load(std::memory_order_acquire);
    return true;
}

bool ring_lock(uint32_t at, uint32_t bytes, RingRegion* first, RingRegion* second) {
    if (sound.device == 0) {
        return false;
    }
    SDL_LockAudioDevice(sound.device);
    if (!memory_ring_lock(sound.ring.data(), uint32_t(sound.ring.size()), at, bytes, first, second)) {
        SDL_UnlockAudioDevice(sound.device);
        return false;
    }
    return true;
}

void ring_unlock(const RingRegion&, const RingRegion&) {
    if (sound.device != 0) {
        SDL_UnlockAudioDevice(sound.device);
    }
}

void ring_restart() {
    if (sound.device != 0) {
        SDL_PauseAudioDevice(sound.device, 0);
    }
}

void ring_close() {
    if (sound.device != 0) {
        SDL_CloseAudioDevice(sound.device);  // waits for a callback in progress
        sound.device = 0;
    }
    if (sound.audio_started) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sound.audio_started = false;
    }
    sound.ring.clear();
    sound.ring.shrink_to_fit();
}

PlatformThread* thread_start(int (*entry)(void* arg), void* arg) {
    return reinterpret_cast<PlatformThread*>(SDL_CreateThread(entry, "sound stream", arg));
}

void thread_close(PlatformThread* thread) {
    if (thread) {
        SDL_WaitThread(reinterpret_cast<SDL_Thread*>(thread), nullptr);
    }
}

void thread_sleep_ms(int ms) {
    SDL_Delay(ms > 0 ? Uint32(ms) : 0);
}
