// Our own reader for packed device-independent bitmaps (a BITMAPINFO and its
// pixel bits, as a bitmap resource holds them): uncompressed 1, 4 and 8 bits
// through the colour table, and 24 or 32 bits direct; bottom-up or top-down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct DibPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top-down, width a row
};

// Largest side we accept; real resources are far smaller.
constexpr int DIB_MAX_SIDE = 8192;

// Decodes the DIB at dib (dib_bytes long) whose bits start bits_offset bytes
// in. False, with picture untouched, for anything truncated, compressed or
// out of range. Indices beyond the colour table come out black.
bool dib_decode(const uint8_t* dib, size_t dib_bytes, size_t bits_offset, DibPicture* picture);
