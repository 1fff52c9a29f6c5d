// Frame composition arithmetic: background offsets, text centring, doubling.
#include "intro/composition.h"

#include <cmath>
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
