// Images made in code for the blitter tests: every pixel a value that tells
// where it came from.
#pragma once

#include <cstdint>
#include <functional>

#include "intro/frame_buffer.h"
#include "intro/image.h"
#include "platform/platform.h"
#include "tests/platform/dib_builder.h"

// Pixel (x, y) of a test picture: its own coordinates, never 0.
inline uint32_t source_pixel(int x, int y) {
    return 0x800000u | uint32_t(y) << 10 | uint32_t(x);
}

// Loads a width x height 32-bit picture with pixels value(x, y) into image
// through the host's bitmap path.
inline void load_test_image(Image& image, int width, int height,
                            const std::function<uint32_t(int, int)>& value = source_pixel) {
    const DibLayout layout{width, height, 32, {}, 0, false};
    const std::vector<uint8_t> dib = build_dib(layout, value);
    image.load(bitmap_create(dib.data(), dib.size(), dib_bits_offset(layout), nullptr));
}

inline uint32_t frame_at(int x, int y) {
    return frame_buffer.pixels[y * FRAME_WIDTH + x];
}

inline void fill_frame(uint32_t value) {
    for (int i = 0; i < FRAME_PIXELS; ++i) frame_buffer.pixels[i] = value;
}
