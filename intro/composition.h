// The pieces of one frame's composition that depend on nothing but numbers:
// the background motion, the centring of a text line, and the doubling of
// the frame buffer into the 800-pixel-wide display store.
#pragma once

#include <cstdint>

// Where the doubled frame lies in the 800-pixel-wide display store.
constexpr int SCENE_STORE_LEFT = 70;

// One degree in single precision: the background angle's step per frame.
constexpr float SCENE_ANGLE_STEP = 0.01745329238474369f;

// The background offsets for angle, rounded in single precision as the
// motion has always been computed: bx in -640 ... 640, by in -142 ... 242.
void scene_background_offsets(float angle, int* bx, int* by);

// The column at which a line of length characters in cells of cell_width
// is centred over the frame.
int scene_text_x(int length, int cell_width);

// Doubles the frame buffer into store (store_width pixels a row): frame
// pixel (c, r) fills store pixels (70 + 2c, 2r) to (71 + 2c, 2r + 1).
void scene_double_frame(const uint32_t* frame, uint32_t* store, int store_width);

// Clears the parts of store (store_width x store_height pixels) that
// scene_double_frame leaves alone: the margins left and right of the doubled
// frame and the rows below it. Followed by scene_double_frame, the store
// holds what clearing all of it first would have left.
void scene_clear_margins(uint32_t* store, int store_width, int store_height);
