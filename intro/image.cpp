// Image: bitmap resources to 32-bit pixels, and the two blitters.
//
// The resource starts with a BITMAPINFO: a 40-byte header (little-endian;
// width at +4, height at +8, bit count at +14, colours used at +32) and a
// colour table of blue, green, red, reserved bytes; the pixel bits follow.
#include "intro/image.h"

#include <algorithm>
#include <cstring>

#include "intro/frame_buffer.h"
#include "platform/platform.h"

namespace {

constexpr size_t INFO_HEADER_BYTES = 40;
constexpr size_t INITIAL_STORE_BYTES = 4 * 1024 * 1024;
constexpr int MAX_PALETTE_COLOURS = 256;

uint32_t read_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t read_le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// The number of colour-table entries a DIB header announces.
int dib_colour_count(const uint8_t* info) {
    const int bit_count = read_le16(info + 14);
    const uint32_t used = read_le32(info + 32);
    int count = bit_count <= 8 ? 1 << bit_count : 0;
    if (used != 0) {
        count = used > uint32_t(MAX_PALETTE_COLOURS) ? MAX_PALETTE_COLOURS + 1 : int(used);
    }
    return count;
}

}  // namespace

PlatformPalette* palette_from_dib(const uint8_t* info, size_t info_bytes, int* colour_count) {
    *colour_count = 0;
    if (!info || info_bytes < INFO_HEADER_BYTES) {
        return nullptr;
    }
    const int count = dib_colour_count(info);
    *colour_count = count;
    if (count == 0 || count > MAX_PALETTE_COLOURS ||
        INFO_HEADER_BYTES + 4 * size_t(count) > info_bytes) {
        return nullptr;
    }
    PaletteColour colours[MAX_PALETTE_COLOURS];
    const uint8_t* table = info + INFO_HEADER_BYTES;
    for (int i = 0; i < count; ++i) {
        colours[i] = {table[4 * i + 2], table[4 * i + 1], table[4 * i]};
    }
    return palette_create(colours, count);
}

PlatformBitmap* load_bitmap_resource(int number, PlatformPalette** palette) {
    *palette = nullptr;
    const ResourceData resource = resource_load(RESOURCE_BITMAP, number);
    if (!resource.data || resource.bytes < INFO_HEADER_BYTES) {
        return nullptr;
    }
    int colour_count = 0;
    *palette = palette_from_dib(resource.data, resource.bytes, &colour_count);
    const size_t header_bytes = read_le32(resource.data);
    const size_t bits_offset = header_bytes + 4 * size_t(colour_count);
    if (header_bytes < INFO_HEADER_BYTES || colour_count > MAX_PALETTE_COLOURS ||
        bits_offset >= resource.bytes) {
        return nullptr;
    }
    return bitmap_create(resource.data, resource.bytes, bits_offset, *palette);
}

void load_image_resource(Image& image, int number) {
    PlatformPalette* palette = nullptr;
    image.load(load_bitmap_resource(number, &palette));
    if (palette) {
        palette_delete(palette);
    }
}

Image::Image() : pixels(new uint32_t[INITIAL_STORE_BYTES / 4]) {}

Image::~Image() {
    delete[] pixels;
}

void Image::load(PlatformBitmap* bitmap) {
    BitmapInfo info{};
    const bool usable = bitmap && bitmap_info(bitmap, &info) && info.width > 0 &&
                        info.height > 0 && info.bits_per_pixel == 32 &&
                        info.bytes_per_row >= info.width * 4;
    delete[] pixels;
    if (!usable) {
        pixels = nullptr;
        bits_per_pixel = row_pixels = width = height = draw_width = draw_height = 0;
        if (bitmap) {
            bitmap_delete(bitmap);
        }
        return;
    }
    width = draw_width = info.width;
    height = draw_height = info.height;
    bits_per_pixel = info.bits_per_pixel;
    row_pixels = info.bytes_per_row / (bits_per_pixel / 8);
    const size_t bytes = size_t(height) * size_t(row_pixels) * 4;
    pixels = new uint32_t[bytes / 4]();
    bitmap_bits(bitmap, pixels, bytes);
    bitmap_delete(bitmap);
}

void Image::set_cell_size(int cell_width, int cell_height) {
    draw_width = cell_width;
    draw_height = cell_height;
}

void Image::blit(int x, int y, int cell) const {
    if (!pixels || cell < 0 || draw_width <= 0 || draw_height <= 0) {
        return;
    }
    int src_x = cell * draw_width;
    int copy_width = std::min(draw_width, width - src_x);
    int copy_height = std::min(draw_height, height);
    int src_y = 0;
    // The scene never draws at negative positions; clip them all the same.
    if (x < 0) {
        src_x -= x;
        copy_width += x;
        x = 0;
    }
    if (y < 0) {
        src_y -= y;
        copy_height += y;
        y = 0;
    }
    if (x + copy_width > FRAME_WIDTH) {
        copy_width = FRAME_WIDTH - x;
    }
    if (y + copy_height > FRAME_HEIGHT) {
        copy_height = FRAME_HEIGHT - y;
    }
    if (copy_width <= 0 || copy_height <= 0) {
        return;
    }
    for (int i = 0; i < copy_height; ++i) {
        const uint32_t* src = pixels + (src_y + i) * row_pixels + src_x;
        std::memcpy(frame_buffer.row(y + i) + x, src, size_t(copy_width) * 4);
    }
}

void Image::blit_wrapped(int x, int y) const {
    if (!pixels || width <= 0 || height <= 0) {
        std::fill_n(frame_buffer.pixels, FRAME_PIXELS, 0u);
        return;
    }
    int x0 = x % width;
    int y0 = y % height;
    if (x0 < 0) {
        x0 += width;
    }
    if (y0 < 0) {
        y0 += height;
    }
    int src_row = y0;
    for (int k = 0; k < FRAME_HEIGHT; ++k) {
        const uint32_t* src = pixels + src_row * row_pixels;
        uint32_t* dst = frame_buffer.row(k);
        // From column x0 to the image's right edge, then again from its left
        // edge, until the frame row is full.
        int col = x0;
        for (int j = 0; j < FRAME_WIDTH;) {
            const int n = std::min(FRAME_WIDTH - j, width - col);
            std::memcpy(dst + j, src + col, static_cast<size_t>(n) * sizeof(uint32_t));
            j += n;
            col = 0;
        }
        if (++src_row == height) {
            src_row = 0;
        }
    }
}
