// Frame composition arithmetic: background offsets, text centring, doubling
// and the clearing of the store around the doubled frame.
#include "intro/composition.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "intro/frame_buffer.h"

void scene_background_offsets(float angle, int* bx, int* by) {
    const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    const float x = static_cast<float>(static_cast<double>(c) * 640);
    const float s = static_cast<float>(std::sin(2 * static_cast<double>(angle)));
    const float y = static_cast<float>(static_cast<double>(s) * 192 + 50);
    *bx = static_cast<int>(x);
    *by = static_cast<int>(y);
}

int scene_text_x(int length, int cell_width) {
    return (FRAME_WIDTH - length * cell_width) / 2;
}

void scene_double_frame(const uint32_t* frame, uint32_t* store, int store_width) {
    for (int r = 0; r < FRAME_HEIGHT; ++r) {
        const uint32_t* src = frame + r * FRAME_WIDTH;
        uint32_t* top = store + (2 * r) * store_width + SCENE_STORE_LEFT;
        uint32_t* bottom = top + store_width;
        for (int c = 0; c < FRAME_WIDTH; ++c) {
            const uint32_t v = src[c];
            top[2 * c] = v;
            top[2 * c + 1] = v;
        }
        std::memcpy(bottom, top, size_t(FRAME_WIDTH) * 2 * 4);
    }
}

void scene_clear_margins(uint32_t* store, int store_width, int store_height) {
    if (!store || store_width <= 0 || store_height <= 0) return;
    const int left = std::min(SCENE_STORE_LEFT, store_width);
    const int right = std::min(SCENE_STORE_LEFT + 2 * FRAME_WIDTH, store_width);
    const int rows = std::min(2 * FRAME_HEIGHT, store_height);
    for (int y = 0; y < rows; ++y) {
        uint32_t* row = store + static_cast<size_t>(y) * static_cast<size_t>(store_width);
        std::fill(row, row + left, 0u);
        std::fill(row + right, row + store_width, 0u);
    }
    std::fill(store + static_cast<size_t>(rows) * static_cast<size_t>(store_width),
              store + static_cast<size_t>(store_height) * static_cast<size_t>(store_width), 0u);
}
