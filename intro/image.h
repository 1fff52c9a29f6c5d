// Images and the blitter. A bitmap resource becomes an Image of 32-bit
// 0x00RRGGBB pixels through a bitmap in the screen's format, so the screen
// must be in its 32-bit mode first. Images are drawn into the frame buffer
// opaque (black included), either whole or one fixed-size cell at a time, or
// repeated over the whole frame from a moving offset.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlatformBitmap;
struct PlatformPalette;

// Builds the logical palette of a packed DIB's colour table. The colour
// count is 2^bits for up to 8 bits per pixel, replaced by a non-zero
// colours-used field; 0 colours gives no palette (null). The count found
// is handed back through colour_count.
PlatformPalette* palette_from_dib(const uint8_t* info, size_t info_bytes, int* colour_count);

// Turns bitmap resource number into a bitmap in the screen's format, and
// hands back the palette it realised for it (null without a colour table).
// Null when the resource does not exist or cannot be converted.
PlatformBitmap* load_bitmap_resource(int number, PlatformPalette** palette);

class Image;

// Loads bitmap resource number into image (load_bitmap_resource, then
// Image::load); the palette that realised it is released once the pixels
// are taken.
void load_image_resource(Image& image, int number);

class Image {
public:
    Image();
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Takes the bitmap's pixels and deletes the bitmap. A null bitmap
    // leaves an empty image, which draws nothing and fills with black.
    void load(PlatformBitmap* bitmap);
    // The size that blit copies: cells of width x height lie side by side
    // in the top rows of the picture.
    void set_cell_size(int cell_width, int cell_height);
    // Copies cell number cell (0 for a whole image) to column x, row y of
    // the frame buffer, clipped at the frame's edges.
    void blit(int x, int y, int cell) const;
    // Fills the whole frame buffer with the image repeated in both
    // directions, its top-left corner shifted by (x, y).
    void blit_wrapped(int x, int y) const;

    int bits_per_pixel = 0;
    int row_pixels = 0;  // pixels per stored row
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int draw_width = 0;
    int draw_height = 0;
};
