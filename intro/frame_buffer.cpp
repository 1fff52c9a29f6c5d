// The frame buffer, allocated before the entry point runs, after the
// display object (init priority 1001) and before the sound stream (1003).
#include "intro/frame_buffer.h"

FrameBuffer frame_buffer __attribute__((init_priority(1002)));

FrameBuffer::FrameBuffer() : pixels(new uint32_t[FRAME_PIXELS]) {}

FrameBuffer::~FrameBuffer() {
    delete[] pixels;
}
