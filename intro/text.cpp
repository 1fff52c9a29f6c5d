// Text pages, the glyph writer and the band effects.
#include "intro/text.h"

#include <cstdlib>
#include <cstring>

#include "intro/frame_buffer.h"
#include "intro/image.h"

const char font_charset[] = "abcdefghijklmnopqrstuvwxyz1234567890-.:+^,!?><()/ ";

// Roles, in order: title, tagline, contact heading and three postal
// addresses, the board, greetings, a closing rule.
const char* const page_texts[PAGE_COUNT] = {
    "l u n a r i s    p r e s e n t s ",
    "their newest intro.........",
    "contact lunaris :",
    "lunaris",
    "p.o. box 1969",
    "tranquility base crater 9",
    "----------------------------------------",
    "or,",
    "(no name)",
    "kraterweg 42",
    "88421 oberkrustingen",
    "republic: luna",
    "----------------------------------------",
    "(no name)",
    "box 7 apollo",
    "gate 4 : docks ",
    "republic: luna",
    "----------------------------------------",
    "call soon our board...",
    "dark side bbs!",
    "sysop:mareboy(!!!)",
    "----------------------------------------",
    "greets to our worshipped contacts..",
    // Greetings: one group a line.
    "orbitex",
    "selenite",
    "nebul",
    "crateri",
    "zenith",
    "umbra",
    "kepler",
    "nova",
    "eclipse design",
    "perigee",
    "cosmic force",
    "lumen",
    "quasar",
    "tidalx",
    "halo force",
    "stardust",
    "the lunatic crews",
    "meteors",
    "apogeex",
    "ionix",
    "plasma",
    "vector",
    "basaltics!",
    "the gravitators",
    "crescent crackers",
    "rocket",
    "dune",
    "moonbeams",
    "terminator",
    "photon",
    "pulsar",
    "regolith",
    "silverglass",
    "mariner",
    "starlit",
    "arc",
    "horizon",
    "farsight",
    "night shift.",
    "------------------------------------",
};

void TextWriter::bind(const Image* font_image, const char* charset_map) {
    font = font_image;
    charset = charset_map;
}

void TextWriter::write(const char* text, int x, int y, int limit) const {
    if (!font || !charset || !text) {
        return;
    }
    int pen_x = x;
    int pen_y = y;
    for (const char* c = text; *c; ++c) {
        const char* found = std::strchr(charset, *c);
        if (found) {
            font->blit(pen_x, pen_y, int(found - charset));
        }
        pen_x += font->draw_width;
        if (pen_x > limit) {
            pen_x = x;
            pen_y += font->draw_height;
        }
    }
}

void dissolve_text_band(float t) {
    const double threshold = double(t) * 8 * 4;
    for (int row = TEXT_BAND_TOP; row < TEXT_BAND_TOP + TEXT_BAND_ROWS; ++row) {
        uint32_t* p = frame_buffer.row(row);
        for (int x = 0; x < FRAME_WIDTH; ++x) {
            const int r = std::rand() % 8;
            if (r > threshold) {
                p[x] = 0;
            }
        }
    }
}

namespace {

void shade_row(int row, double factor) {
    if (row < 0 || row >= FRAME_HEIGHT) {
        return;
    }
    uint32_t* p = frame_buffer.row(row);
    for (int x = 0; x < FRAME_WIDTH; ++x) {
        const uint32_t v = p[x];
        const uint32_t r = uint32_t(double((v >> 16) & 0xFF) * factor);
        const uint32_t g = uint32_t(double((v >> 8) & 0xFF) * factor);
        const uint32_t b = uint32_t(double(v & 0xFF) * factor);
        p[x] = r << 16 | g << 8 | b;
    }
}

}  // namespace

void shade_logo_edges(int top) {
    for (int k = 0; k < 4; ++k) {
        shade_row(top - 4 + k, 1 - k * 0.15);
    }
    for (int k = 4; k >= 1; --k) {
        shade_row(top + LOGO_SHADE_OFFSET + (4 - k), 1 - k * 0.15);
    }
}
