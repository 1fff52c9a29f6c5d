// The logo: the group's name in chrome letters over a night sky with a
// half-lit moon, framed by two thin copper bars. 332 x 138 pixels, 8 bits,
// 35 colours. Rows 95-129 stay black: the text line and its dissolve band
// lie there.
//
// Letters are strokes (polylines) of a fixed radius, drawn by distance: the
// chrome gradient runs down each letter (blue sky above a sharp horizon,
// warm ground below it), with a light rim where the stroke faces the upper
// left, a dark outline and a drop shadow.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/mkassets/bmp_writer.h"
#include "tools/mkassets/pixel_art.h"

namespace {

constexpr int W = 332;
constexpr int H = 138;
constexpr int TEXT_BAND_FIRST = 95;
constexpr int TEXT_BAND_LAST = 129;

// Palette layout, 35 entries.
constexpr uint8_t BLACK = 0;
constexpr uint8_t SKY = 1;         // 1..8: sky, darkest first
constexpr uint8_t STAR = 9;        // 9..10: dim and bright stars
constexpr uint8_t CHROME = 11;     // 11..26: letter gradient, top to bottom
constexpr uint8_t OUTLINE = 27;
constexpr uint8_t SHADOW = 28;
constexpr uint8_t RIM = 29;        // 29..30: rim light, bar highlight
constexpr uint8_t MOON = 31;       // 31..34: moon, darkest first
constexpr int COLOURS = 35;

uint32_t mix(uint32_t a, uint32_t b, double t) {
    auto ch = [&](int shift) {
        const double va = (a >> shift) & 0xFF;
        const double vb = (b >> shift) & 0xFF;
        return uint32_t(std::lround(va + (vb - va) * t)) << shift;
    };
    return ch(16) | ch(8) | ch(0);
}

std::vector<uint32_t> make_palette() {
    std::vector<uint32_t> c(COLOURS, 0);
    for (int i = 0; i < 8; ++i) c[SKY + i] = mix(0x020308, 0x16204a, i / 7.0);
    c[STAR] = 0x6a7290;
    c[STAR + 1] = 0xe8ecff;
    // Chrome: deep blue to pale sky above the horizon, brown to gold below.
    for (int i = 0; i < 8; ++i) c[CHROME + i] = mix(0x14206a, 0xdcecff, i / 7.0);
    for (int i = 0; i < 8; ++i) c[CHROME + 8 + i] = mix(0x3a1c0c, 0xffd890, i / 7.0);
    c[OUTLINE] = 0x04040c;
    c[SHADOW] = 0x010104;
    c[RIM] = 0xffffff;
    c[RIM + 1] = 0xa0b8ff;
    for (int i = 0; i < 4; ++i) c[MOON + i] = mix(0x2a2c36, 0xc8c8c0, i / 3.0);
    return c;
}

struct Point {
    double x, y;
};
using Stroke = std::vector<Point>;
struct Letter {
    double width;  // in units of the letter height
    std::vector<Stroke> strokes;  // points in 0..1 of the letter box
};

const std::vector<Letter>& letters() {
    static const std::vector<Letter> name = {
        {0.50, {{{0, 0}, {0, 1}, {1, 1}}}},  // L
        {0.62, {{{0, 0}, {0, 0.62}, {0.08, 0.86}, {0.3, 1}, {0.7, 1}, {0.92, 0.86}, {1, 0.62}, {1, 0}}}},  // U
        {0.62, {{{0, 1}, {0, 0}, {1, 1}, {1, 0}}}},  // N
        {0.70, {{{0, 1}, {0.5, 0}, {1, 1}}, {{0.24, 0.62}, {0.76, 0.62}}}},  // A
        {0.60, {{{0, 1}, {0, 0}, {0.68, 0}, {0.92, 0.08}, {1, 0.25}, {0.92, 0.42}, {0.68, 0.5}, {0, 0.5}},
                {{0.45, 0.5}, {1, 1}}}},  // R
        {0.0, {{{0, 0}, {0, 1}}}},  // I
        {0.60, {{{1, 0.1}, {0.8, 0}, {0.2, 0}, {0, 0.12}, {0, 0.36}, {0.2, 0.48}, {0.8, 0.52},
                 {1, 0.64}, {1, 0.88}, {0.8, 1}, {0.2, 1}, {0, 0.9}}}},  // S
    };
    return name;
}

double segment_distance(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

// Distance in pixels from (x, y) to the nearest stroke centre line.
struct LetterField {
    std::vector<std::vector<Point>> lines;  // strokes in pixel coordinates
    double distance(double x, double y) const {
        double best = 1e9;
        for (const auto& line : lines) {
            for (size_t i = 1; i < line.size(); ++i) {
                best = std::min(best, segment_distance({x, y}, line[i - 1], line[i]));
            }
        }
        return best;
    }
};




}  // namespace

IndexedPicture draw_logo() {
    IndexedPicture p(W, H, 8);
    p.colours = make_palette();

    // Sky: rows 4-94, brightest around the letters' horizon, fading to black
    // before the text band.
    for (int y = 4; y < TEXT_BAND_FIRST; ++y) {
        const double t = y < 52 ? (y - 4) / 48.0 : 1.0 - (y - 52) / 42.0;
        for (int x = 0; x < W; ++x) {
            p.at(x, y) = uint8_t(SKY + dithered(t * t, 8, x, y));
        }
    }
    Lcg rng{0x5eed1e};
    for (int i = 0; i < 140; ++i) {
        const int x = int(rng.unit() * W);
        const int y = 5 + int(rng.unit() * 80);
        p.at(x, y) = uint8_t(STAR + (rng.unit() < 0.25 ? 1 : 0));
    }

    // The moon rising behind the letters, its lower half below the horizon of
    // the text band, lit from the upper left, with a few maria.
    const double mx = 166, my = 100, mr = 78;
    const struct { double x, y, r; } maria[] = {
        {-34, -40, 16}, {20, -52, 11}, {-4, -26, 20}, {40, -30, 9}, {-58, -18, 8}, {10, -66, 6}};
    for (int y = 4; y < TEXT_BAND_FIRST; ++y) {
        for (int x = 0; x < W; ++x) {
            const double dx = (x - mx) / mr, dy = (y - my) / mr;
            const double d2 = dx * dx + dy * dy;
            if (d2 > 1) continue;
            const double nz = std::sqrt(1 - d2);
            double light = std::clamp(0.8 * (-0.55 * dx - 0.45 * dy + 0.7 * nz), 0.0, 1.0);
            for (const auto& m : maria) {
                const double ex = x - mx - m.x, ey = y - my - m.y;
                if (ex * ex + ey * ey < m.r * m.r) light *= 0.72;
            }
            p.at(x, y) = uint8_t(MOON + dithered(light, 4, x, y));
        }
    }

    // Letters: height 60 from row 16, centred over the width.
    const double top = 16, height = 60, radius = 5.5, gap = 9;
    double total = 0;
    for (const Letter& l : letters()) total += l.width * (height - 2 * radius) + 2 * radius;
    total += gap * (letters().size() - 1);
    LetterField field;
    double pen = (W - total) / 2;
    for (const Letter& l : letters()) {
        const double box_w = l.width * (height - 2 * radius);
        for (const Stroke& s : l.strokes) {
            std::vector<Point> line;
            for (Point q : s) {
                line.push_back({pen + radius + q.x * box_w, top + radius + q.y * (height - 2 * radius)});
            }
            field.lines.push_back(line);
        }
        pen += box_w + 2 * radius + gap;
    }
    // Shadow and outline first, then the chrome body.
    for (int y = 0; y < TEXT_BAND_FIRST; ++y) {
        for (int x = 0; x < W; ++x) {
            if (field.distance(x - 4, y - 4) < radius + 1.5) p.at(x, y) = SHADOW;
        }
    }
    for (int y = 0; y < TEXT_BAND_FIRST; ++y) {
        for (int x = 0; x < W; ++x) {
            const double d = field.distance(x + 0.5, y + 0.5);
            if (d >= radius + 1.6) continue;
            if (d >= radius) {
                p.at(x, y) = OUTLINE;
                continue;
            }
            // Surface normal of a round stroke, from the distance gradient.
            const double gx = field.distance(x + 1.5, y + 0.5) - field.distance(x - 0.5, y + 0.5);
            const double gy = field.distance(x + 0.5, y + 1.5) - field.distance(x + 0.5, y - 0.5);
            const double edge = d / radius;  // 0 at the centre line, 1 at the rim
            const double facing = -(gx + gy) * 0.5;  // towards the upper left
            const double t = (y + 0.5 - top) / height;
            const double bend = 0.12 * edge * (gy > 0 ? 1 : -1);  // the horizon bends round the stroke
            const double v = t + bend;
            int shade;
            if (v < 0.5) {
                shade = dithered(0.15 + v / 0.5 * 0.85, 8, x, y);
            } else {
                shade = 8 + dithered(0.1 + (v - 0.5) / 0.5 * 0.9, 8, x, y);
            }
            if (edge > 0.72 && facing > 0.45) {
                p.at(x, y) = RIM;
            } else if (edge > 0.8 && facing < -0.5) {
                p.at(x, y) = uint8_t(CHROME + (shade >= 8 ? 8 : 0));
            } else {
                p.at(x, y) = uint8_t(CHROME + shade);
            }
        }
    }

    // Copper bars: rows 0-3 above the sky, rows 131-136 below the text band.
    const int top_bar[4] = {RIM + 1, RIM, RIM + 1, CHROME + 3};
    const int bottom_bar[6] = {CHROME + 9, CHROME + 12, CHROME + 15, RIM, CHROME + 14, CHROME + 10};
    for (int x = 0; x < W; ++x) {
        for (int i = 0; i < 4; ++i) p.at(x, i) = uint8_t(top_bar[i]);
        for (int i = 0; i < 6; ++i) p.at(x, 131 + i) = uint8_t(bottom_bar[i]);
    }
    for (int y = TEXT_BAND_FIRST; y <= TEXT_BAND_LAST; ++y) {
        for (int x = 0; x < W; ++x) p.at(x, y) = BLACK;
    }
    return p;
}
