// SDL2 host, display half: a fullscreen 800 x 600 window (or, when the mode
// is refused, the desktop's fullscreen with the picture scaled at the same
// aspect), a streaming texture the store is copied into, the event pump.
#include <SDL.h>

#include "platform/platform.h"

namespace {

struct SdlScreen {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    bool video_started = false;
};

SdlScreen sdl;

}  // namespace

int64_t clock_frequency() {
    return int64_t(SDL_GetPerformanceFrequency());
}

int64_t clock_counter() {
    return int64_t(SDL_GetPerformanceCounter());
}

void clock_sleep_ms(int ms) {
    SDL_Delay(ms > 0 ? Uint32(ms) : 0);
}

bool screen_open(int width, int height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return false;
    }
    sdl.video_started = true;
    sdl.width = width;
    sdl.height = height;
    const int x = SDL_WINDOWPOS_CENTERED;
    const int y = SDL_WINDOWPOS_CENTERED;
    sdl.window = SDL_CreateWindow("", x, y, width, height, SDL_WINDOW_FULLSCREEN);
    if (!sdl.window) {
        sdl.window = SDL_CreateWindow("", x, y, width, height, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    if (!sdl.window) {
        return false;
    }
    sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
    if (!sdl.renderer) {
        return false;
    }
    // Letterboxed scaling when the window is not exactly width x height.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_RenderSetLogicalSize(sdl.renderer, width, height);
    sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGB888,
                                    SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!sdl.texture) {
        return false;
    }
    SDL_ShowCursor(SDL_DISABLE);
    return true;
}

bool screen_present(const uint32_t* pixels, int pitch_pixels) {
    if (!sdl.texture || !pixels) {
        return false;
    }
    if (SDL_UpdateTexture(sdl.texture, nullptr, pixels, pitch_pixels * 4) != 0) {
        return false;
    }
    SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl.renderer);
    SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, nullptr);
    SDL_RenderPresent(sdl.renderer);
    return true;
}

bool screen_pump() {
    SDL_PumpEvents();
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    if (keys && keys[SDL_SCANCODE_ESCAPE]) {
        return false;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            return false;
        }
        // A tap shorter than one frame is over before the state test above;
        // its key-down event still ends the intro.
        if (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_ESCAPE) {
            return false;
        }
    }
    return true;
}

void screen_close() {
    if (sdl.texture) {
        SDL_DestroyTexture(sdl.texture);
    }
    if (sdl.renderer) {
        SDL_DestroyRenderer(sdl.renderer);
    }
    if (sdl.window) {
        SDL_DestroyWindow(sdl.window);
    }
    if (sdl.video_started) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    sdl = SdlScreen{};
}
