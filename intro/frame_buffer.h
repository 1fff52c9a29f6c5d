// The intro's one software frame: 332 x 284 pixels of 0x00RRGGBB, rows
// top-down without gaps, pixel (x, y) at element y * FRAME_WIDTH + x. It is
// allocated before the entry point runs and never cleared: the background
// fill of every frame writes all of it.
#pragma once

#include <cstdint>

constexpr int FRAME_WIDTH = 332;
constexpr int FRAME_HEIGHT = 284;
constexpr int FRAME_PIXELS = FRAME_WIDTH * FRAME_HEIGHT;

struct FrameBuffer {
    uint32_t* pixels;

    FrameBuffer();
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    uint32_t* row(int y) { return pixels + y * FRAME_WIDTH; }
};

extern FrameBuffer frame_buffer;
