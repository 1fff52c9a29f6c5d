// Win32 host, sound half: DirectSound 8 with a primary buffer and a looping
// ring buffer of 16-bit stereo PCM, and the streaming thread on CreateThread.
// A DirectSound call counts as failed when it returns anything but 0.
#include <windows.h>

#include <cstring>
#include <new>

#include "platform/platform.h"
#include "platform/win32_dsound_api.h"
#include "platform/win32_error.h"

namespace {

struct Win32Sound {
    HWND window = nullptr;  // the foreground window at process start
    DsDevice* device = nullptr;
    DsBuffer* primary = nullptr;
    DsBuffer* secondary = nullptr;
};

Win32Sound sound;

}  // namespace

struct PlatformThread {
    HANDLE handle;
    int (*entry)(void*);
    void* arg;
};

namespace {

DWORD WINAPI thread_main(void* start) {
    const PlatformThread* thread = static_cast<const PlatformThread*>(start);
    return DWORD(thread->entry(thread->arg));
}

}  // namespace

void ring_note_foreground_window() {
    sound.window = GetForegroundWindow();
}

namespace {

void release_buffers() {
    if (sound.secondary) {
        sound.secondary->vtbl->release(sound.secondary);
        sound.secondary = nullptr;
    }
    if (sound.primary) {
        sound.primary->vtbl->set_volume(sound.primary, 0);
        sound.primary->vtbl->release(sound.primary);
        sound.primary = nullptr;
    }
}

}  // namespace

// A device made by an earlier, failed start is used again.
bool ring_create_device() {
    if (sound.device) {
        return true;
    }
    const HRESULT hr = DirectSoundCreate8(nullptr, &sound.device, nullptr);
    if (hr != 0) {
        win32_set_error("DirectSound could not be started (error 0x%08lx)", static_cast<unsigned long>(hr));
        return false;
    }
    return true;
}

namespace {

// The cooperative level, the primary buffer, the ring, and play.
bool open_ring(uint32_t bytes, int rate) {
    if (!sound.device) {
        return false;
    }
    release_buffers();  // what a failed earlier open left
    // Started with no window in the foreground (a bare desktop), the
    // cooperative level has no owner to name: the desktop window stands in.
    const HWND owner = sound.window ? sound.window : GetDesktopWindow();
    if (sound.device->vtbl->set_cooperative_level(sound.device, owner, DSSCL_EXCLUSIVE) != 0) {
        return false;
    }
    DsBufferDesc primary_desc;
    std::memset(&primary_desc, 0, sizeof primary_desc);
    primary_desc.size = sizeof primary_desc;
    primary_desc.flags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME | DSBCAPS_STICKYFOCUS;
    if (sound.device->vtbl->create_sound_buffer(sound.device, &primary_desc, &sound.primary, nullptr) != 0) {
        return false;
    }
    DsWaveFormat format = {DS_WAVE_FORMAT_PCM, 2, DWORD(rate), DWORD(rate) * 4, 4, 16, 0};
    DsBufferDesc ring_desc;
    std::memset(&ring_desc, 0, sizeof ring_desc);
    ring_desc.size = sizeof ring_desc;
    ring_desc.flags = DSBCAPS_STICKYFOCUS | DSBCAPS_GETCURRENTPOSITION2;
    ring_desc.buffer_bytes = bytes;
    ring_desc.format = &format;
    if (sound.device->vtbl->create_sound_buffer(sound.device, &ring_desc, &sound.secondary, nullptr) != 0) {
        return false;
    }
    return sound.secondary->vtbl->play(sound.secondary, 0, 0, DSBPLAY_LOOPING) == 0;
}

}  // namespace

bool ring_open(uint32_t bytes, int rate) {
    if (!open_ring(bytes, rate)) {
        win32_set_error("the DirectSound ring could not be set up and started");
        return false;
    }
    return true;
}

bool ring_play_cursor(uint32_t* offset) {
    if (!sound.secondary) {
        return false;
    }
    DWORD play = 0;
    DWORD write = 0;
    if (sound.secondary->vtbl->get_current_position(sound.secondary, &play, &write) != 0) {
        return false;
    }
    *offset = play;
    return true;
}

bool ring_lock(uint32_t at, uint32_t bytes, RingRegion* first, RingRegion* second) {
    if (!sound.secondary) {
        return false;
    }
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD b1 = 0;
    DWORD b2 = 0;
    if (sound.secondary->vtbl->lock(sound.secondary, at, bytes, &p1, &b1, &p2, &b2, 0) != 0) {
        return false;
    }
    *first = RingRegion{p1, b1};
    *second = RingRegion{p2, b2};
    return true;
}

void ring_unlock(const RingRegion& first, const RingRegion& second) {
    if (sound.secondary) {
        sound.secondary->vtbl->unlock(sound.secondary, first.data, first.bytes, second.data, second.bytes);
    }
}

void ring_restart() {
    if (sound.secondary) {
        sound.secondary->vtbl->restore(sound.secondary);
        sound.secondary->vtbl->play(sound.secondary, 0, 0, DSBPLAY_LOOPING);
    }
}

void ring_close() {
    release_buffers();
    if (sound.device) {
        sound.device->vtbl->release(sound.device);
        sound.device = nullptr;
    }
}

PlatformThread* thread_start(int (*entry)(void* arg), void* arg) {
    auto* thread = new (std::nothrow) PlatformThread{nullptr, entry, arg};
    if (!thread) {
        return nullptr;
    }
    thread->handle = CreateThread(nullptr, 0, thread_main, thread, 0, nullptr);
    if (!thread->handle) {
        delete thread;
        return nullptr;
    }
    return thread;
}

// The thread has cleared its running flag and is returning; its record is
// freed only once it has.
void thread_close(PlatformThread* thread) {
    if (thread) {
        WaitForSingleObject(thread->handle, INFINITE);
        CloseHandle(thread->handle);
        delete thread;
    }
}

void thread_sleep_ms(int ms) {
    Sleep(DWORD(ms > 0 ? ms : 0));
}
