// Display: the store and its round trip through the platform screen.
#include "intro/display.h"

#include <cstring>

#include "audio/music.h"
#include "platform/platform.h"

// The first of the start-up objects: built before the frame buffer (init
// priority 1002) and the sound stream (1003), destroyed after them.
Display display __attribute__((init_priority(1001)));

Display::Display() = default;

Display::~Display() {
    delete[] pixels;
    pixels = nullptr;
}

bool Display::setup(const char* new_title, int new_width, int new_height) {
    if (new_width <= 0 || new_height <= 0) {
        return false;
    }
    width = new_width;
    height = new_height;
    std::strncpy(title, new_title ? new_title : "", sizeof title - 1);
    title[sizeof title - 1] = '\0';
    delete[] pixels;
    pixels = new uint32_t[static_cast<size_t>(width) * static_cast<size_t>(height)]();
    return open();
}

bool Display::open() {
    return screen_open(title, width, height);
}

void Display::clear() {
    if (pixels) {
        std::memset(pixels, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    }
}

bool Display::present() {
    return pixels && screen_present(pixels, width);
}

bool Display::pump() {
    if (!screen_pump()) {
        return false;
    }
    present();
    clock_sleep_ms(1);
    return true;
}

void Display::close() {
    music_stop();
    screen_close();
}
