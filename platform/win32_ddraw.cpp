// Win32 host, display half: the performance counter, a topmost popup
// window that owns DirectDraw's exclusive fullscreen mode (ddraw.dll loaded
// at run time), and a flip chain the store is copied into every frame.
#include <windows.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/win32_ddraw_api.h"

namespace {

struct Win32Screen {
    int width = 0;
    int height = 0;
    HWND window = nullptr;
    HMODULE library = nullptr;
    DdObject* ddraw = nullptr;
    DdSurface* primary = nullptr;
    DdSurface* back = nullptr;
};

Win32Screen win32;

// The primary surface: a complex flip chain with back_buffers back
// buffers, or (back_buffers 0) a lone primary surface.
bool create_primary(int back_buffers) {
    DdSurfaceDesc desc;
    std::memset(&desc, 0, sizeof desc);
    desc.size = sizeof desc;
    if (back_buffers > 0) {
        desc.flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.back_buffer_count = DWORD(back_buffers);
        desc.caps.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
    } else {
        desc.flags = DDSD_CAPS;
        desc.caps.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
    }
    return win32.ddraw->vtbl->create_surface(win32.ddraw, &desc, &win32.primary, nullptr) >= 0;
}

}  // namespace

int64_t clock_frequency() {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
}

int64_t clock_counter() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

void clock_sleep_ms(int ms) {
    Sleep(DWORD(ms > 0 ? ms : 0));
}

// Any failure returns false at once and leaves what was made in place; the
// process end releases it.
bool screen_open(int width, int height) {
    win32.width = width;
    win32.height = height;
    win32.library = LoadLibraryA("ddraw.dll");
    if (!win32.library) {
        return false;
    }
    const auto create = reinterpret_cast<DirectDrawCreateFn>(
        reinterpret_cast<void*>(GetProcAddress(win32.library, "DirectDrawCreate")));
    if (!create) {
        return false;
    }
    if (create(nullptr, &win32.ddraw, nullptr) < 0) {
        return false;
    }
    // No window handle is not a failure here: the cooperative level decides.
    win32.window = CreateWindowExA(WS_EX_TOPMOST, "STATIC", nullptr, WS_POPUP | WS_VISIBLE, 0, 0,
                                   width, height, nullptr, nullptr, nullptr, nullptr);
    ShowCursor(FALSE);
    if (win32.ddraw->vtbl->set_cooperative_level(win32.ddraw, win32.window,
                                                 DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN) < 0) {
        return false;
    }
    if (win32.ddraw->vtbl->set_display_mode(win32.ddraw, DWORD(width), DWORD(height), 32) < 0) {
        return false;
    }
    if (!create_primary(2) && !create_primary(1) && !create_primary(0)) {
        return false;
    }
    // Without a flip chain there is no back buffer, and the set-up fails.
    DdCaps caps{DDSCAPS_BACKBUFFER};
    return win32.primary->vtbl->get_attached_surface(win32.primary, &caps, &win32.back) >= 0;
}

bool screen_present(const uint32_t* pixels, int pitch_pixels) {
    if (!win32.primary || !win32.back || !pixels) {
        return false;
    }
    // Brings back surface memory lost while the intro was not in front.
    win32.primary->vtbl->restore(win32.primary);
    DdSurfaceDesc desc;
    std::memset(&desc, 0, sizeof desc);
    desc.size = sizeof desc;
    if (win32.back->vtbl->lock(win32.back, nullptr, &desc, DDLOCK_WAIT, nullptr) < 0) {
        return false;
    }
    auto* dst = static_cast<uint8_t*>(desc.surface);
    for (int y = 0; y < win32.height; ++y) {
        std::memcpy(dst + ptrdiff_t(y) * desc.pitch, pixels + ptrdiff_t(y) * pitch_pixels,
                    size_t(win32.width) * 4);
    }
    win32.back->vtbl->unlock(win32.back, desc.surface);
    return win32.primary->vtbl->flip(win32.primary, nullptr, DDFLIP_WAIT) >= 0;
}

bool screen_pump() {
    if (GetAsyncKeyState(VK_ESCAPE) & 0x8000) {
        return false;
    }
    MSG msg;
    while (PeekMessageA(&msg, win32.window, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

void screen_close() {
    ClipCursor(nullptr);
    if (win32.primary) {
        // The back buffer belongs to the flip chain and goes with it.
        win32.primary->vtbl->release(win32.primary);
        win32.primary = nullptr;
        win32.back = nullptr;
    }
    if (win32.ddraw) {
        win32.ddraw->vtbl->restore_display_mode(win32.ddraw);
        win32.ddraw->vtbl->set_cooperative_level(win32.ddraw, win32.window, DDSCL_NORMAL);
        win32.ddraw->vtbl->release(win32.ddraw);
        win32.ddraw = nullptr;
    }
    if (win32.window) {
        DestroyWindow(win32.window);
        win32.window = nullptr;
    }
    if (win32.library) {
        FreeLibrary(win32.library);
        win32.library = nullptr;
    }
}
