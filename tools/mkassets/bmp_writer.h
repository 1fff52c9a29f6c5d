// Indexed pictures and their BMP files (uncompressed, bottom-up rows, a
// 40-byte info header and a colour table of exactly the colours used).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct IndexedPicture {
    int width = 0;
    int height = 0;
    int bits_per_pixel = 8;           // 4 or 8
    std::vector<uint32_t> colours;    // 0x00RRGGBB, at most 2^bits_per_pixel
    std::vector<uint8_t> indices;     // width * height, rows top-down

    IndexedPicture(int w, int h, int bits) : width(w), height(h), bits_per_pixel(bits),
                                             indices(size_t(w) * size_t(h), 0) {}
    uint8_t& at(int x, int y) { return indices[size_t(y) * size_t(width) + size_t(x)]; }
    uint8_t at(int x, int y) const { return indices[size_t(y) * size_t(width) + size_t(x)]; }
};

// The file's bytes; empty when the picture does not fit its bit depth.
std::vector<uint8_t> bmp_encode(const IndexedPicture& picture);
bool bmp_write(const std::string& path, const IndexedPicture& picture);

// The three pictures of the intro.
IndexedPicture draw_logo();        // 332 x 138, 8 bits, 35 colours, rows 95-129 black
IndexedPicture draw_font();        // 400 x 15, 4 bits, 4 colours, 50 glyphs of 8 x 15
IndexedPicture draw_landscape();   // 320 x 192, 4 bits, 8 colours, tiles both ways
