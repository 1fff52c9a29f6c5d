// The fullscreen display: an 800 x 600 store of 0x00RRGGBB pixels that the
// scene fills every frame, shown through the platform's screen, and the
// window's message pump that reports Escape. One global instance, built
// before the entry point (with no store yet) and destroyed at process exit.
#pragma once

#include <cstdint>

class Display {
public:
    Display();
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // Stores the size and title, allocates a black store and opens the
    // screen. False when the screen cannot be taken over.
    bool setup(const char* title, int width, int height);
    // Takes over the screen at width x height x 32. Called by setup.
    bool open();
    // Makes the whole store black.
    void clear();
    // Shows the store. The result is informative only.
    bool present();
    // False when the intro should stop (Escape down, or a quit message);
    // otherwise presents the store, sleeps 1 ms and returns true.
    bool pump();
    // Stops the music first, then gives the screen back.
    void close();

    int width = 0;
    int height = 0;
    char title[100] = {};
    uint32_t* pixels = nullptr;  // width * height words, rows top-down
};

extern Display display;
