// Win32 host, display half: the performance counter, a topmost popup
// window that owns DirectDraw's exclusive fullscreen mode (ddraw.dll loaded
// at run time), and a flip chain the store is copied into every frame.
//
// A screen that cannot switch to the mode (a desktop that offers no
// 800 x 600 x 32) keeps its own: the popup then covers the desktop and the
// store is drawn into it through GDI, scaled to the largest rectangle of
// its aspect and centred, with black bars. Only when not even that window
// can be made does the set-up fail; the failure goes to a message box.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "platform/win32_ddraw_api.h"
#include "platform/win32_error.h"

namespace {

struct Win32Screen {
    int width = 0;
    int height = 0;
    HWND window = nullptr;
    HMODULE library = nullptr;
    DdObject* ddraw = nullptr;
    DdSurface* primary = nullptr;
    DdSurface* back = nullptr;
    bool desktop = false;  // the scaled picture on the desktop's own mode
    RECT picture{};        // where it goes in the window, then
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

// The mode change failed: DirectDraw is let go, and the window covers the
// desktop in the mode it has.
bool open_on_desktop(HRESULT mode_result) {
    win32.ddraw->vtbl->set_cooperative_level(win32.ddraw, win32.window, DDSCL_NORMAL);
    win32.ddraw->vtbl->release(win32.ddraw);
    win32.ddraw = nullptr;
    const int w = GetSystemMetrics(SM_CXSCREEN);
    const int h = GetSystemMetrics(SM_CYSCREEN);
    if (!win32.window || w <= 0 || h <= 0) {
        win32_set_error("the screen cannot switch to %dx%dx32 (error 0x%08lx) and no window could be opened",
                        win32.width, win32.height, static_cast<unsigned long>(mode_result));
        return false;
    }
    SetWindowPos(win32.window, HWND_TOPMOST, 0, 0, w, h, SWP_SHOWWINDOW);
    RECT r{0, 0, w, h};
    if (int64_t(w) * win32.height > int64_t(h) * win32.width) {
        const int pw = int(int64_t(h) * win32.width / win32.height);
        r.left = (w - pw) / 2;
        r.right = r.left + pw;
    } else {
        const int ph = int(int64_t(w) * win32.height / win32.width);
        r.top = (h - ph) / 2;
        r.bottom = r.top + ph;
    }
    win32.picture = r;
    win32.desktop = true;
    if (HDC dc = GetDC(win32.window)) {
        RECT all{0, 0, w, h};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        ReleaseDC(win32.window, dc);
    }
    return true;
}

// The store scaled into the window through GDI.
bool present_on_desktop(const uint32_t* pixels, int pitch_pixels) {
    HDC dc = GetDC(win32.window);
    if (!dc) {
        return false;
    }
    BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = pitch_pixels;
    info.bmiHeader.biHeight = -win32.height;  // rows top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(dc, COLORONCOLOR);
    const RECT& r = win32.picture;
    const int drawn = StretchDIBits(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, win32.width,
                                    win32.height, pixels, &info, DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(win32.window, dc);
    return drawn > 0;
}

}  // namespace

const char* platform_error() {
    return win32_error_text;
}

// A GUI program has no console to write to: the line goes to a message box.
void platform_report(const char* line) {
    MessageBoxA(nullptr, line, "moonsweep", MB_OK | MB_ICONERROR);
}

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
// The title is kept, not shown: the popup has no caption.
bool screen_open(const char*, int width, int height) {
    win32.width = width;
    win32.height = height;
    win32.library = LoadLibraryA("ddraw.dll");
    if (!win32.library) {
        win32_set_error("ddraw.dll could not be loaded");
        return false;
    }
    const auto create = reinterpret_cast<DirectDrawCreateFn>(
        reinterpret_cast<void*>(GetProcAddress(win32.library, "DirectDrawCreate")));
    if (!create) {
        win32_set_error("ddraw.dll has no DirectDrawCreate");
        return false;
    }
    if (const HRESULT hr = create(nullptr, &win32.ddraw, nullptr); hr < 0) {
        win32_set_error("DirectDraw could not be started (error 0x%08lx)", static_cast<unsigned long>(hr));
        return false;
    }
    // No window handle is not a failure here: the cooperative level decides.
    win32.window = CreateWindowExA(WS_EX_TOPMOST, "STATIC", nullptr, WS_POPUP | WS_VISIBLE, 0, 0,
                                   width, height, nullptr, nullptr, nullptr, nullptr);
    ShowCursor(FALSE);
    if (const HRESULT hr = win32.ddraw->vtbl->set_cooperative_level(win32.ddraw, win32.window,
                                                                    DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
        hr < 0) {
        win32_set_error("the screen could not be taken over (error 0x%08lx)", static_cast<unsigned long>(hr));
        return false;
    }
    if (const HRESULT hr = win32.ddraw->vtbl->set_display_mode(win32.ddraw, DWORD(width), DWORD(height), 32);
        hr < 0) {
        return open_on_desktop(hr);
    }
    if (!create_primary(2) && !create_primary(1) && !create_primary(0)) {
        win32_set_error("the screen has no surface to draw on");
        return false;
    }
    // Without a flip chain there is no back buffer, and the set-up fails.
    DdCaps caps{DDSCAPS_BACKBUFFER};
    if (win32.primary->vtbl->get_attached_surface(win32.primary, &caps, &win32.back) < 0) {
        win32_set_error("the screen offers no flip chain");
        return false;
    }
    return true;
}

bool screen_present(const uint32_t* pixels, int pitch_pixels) {
    if (win32.desktop && pixels) {
        return present_on_desktop(pixels, pitch_pixels);
    }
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
    win32.desktop = false;
}
