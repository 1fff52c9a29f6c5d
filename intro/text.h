// The text pages below the logo, the bitmap font's character map, the writer
// that draws a string glyph by glyph, and the two pixel effects around the
// logo and the text band.
#pragma once

#include <cstddef>

class Image;

constexpr int PAGE_COUNT = 63;
// Frame rows of the band that dissolve_text_band works on.
constexpr int TEXT_BAND_TOP = 178;
constexpr int TEXT_BAND_ROWS = 15;
// Rows between the logo's top and its lower shaded band.
constexpr int LOGO_SHADE_OFFSET = 138;

// Character k is drawn with glyph k of the font strip (cells of 8 x 15).
extern const char font_charset[];
// The lines shown one after another; lowercase, at most 40 characters, all
// from font_charset.
extern const char* const page_texts[PAGE_COUNT];

class TextWriter {
public:
    void bind(const Image* font_image, const char* charset_map);
    // Draws text into the frame buffer from column x, row y. The pen moves
    // right by the cell width; when it passes limit it goes back to column
    // x and down by the cell height. A character missing from the map
    // advances the pen without drawing.
    void write(const char* text, int x, int y, int limit) const;

private:
    const Image* font = nullptr;
    const char* charset = nullptr;
};

// Blackens a random share of the text band: with threshold t * 32, a pixel
// whose rand() % 8 is above the threshold becomes black.
void dissolve_text_band(float t);

// Darkens the four rows above row top (factors 1.00, 0.85, 0.70, 0.55) and
// rows top + 138 ... top + 141 (0.40, 0.55, 0.70, 0.85).
void shade_logo_edges(int top);
