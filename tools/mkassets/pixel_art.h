// Helpers shared by the picture generators: a fixed random sequence (the
// pictures must come out the same on every run) and ordered dithering.
#pragma once

#include <algorithm>
#include <cstdint>

struct Lcg {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    double unit() { return next() / double(1u << 24); }  // 0 <= u < 1
};

// Picks one of count shades for v in 0..1, with a 4 x 4 Bayer pattern
// deciding between the two nearest.
inline int dithered(double v, int count, int x, int y) {
    static constexpr int bayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const double scaled = std::clamp(v, 0.0, 1.0) * (count - 1);
    const int base = int(scaled);
    const int step = scaled - base > (bayer4[y & 3][x & 3] + 0.5) / 16.0 ? 1 : 0;
    return std::min(base + step, count - 1);
}
