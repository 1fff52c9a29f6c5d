// The background: a lunar surface seen from above, 320 x 192 pixels, 4 bits,
// 8 greys. It tiles seamlessly in both directions: the height field is
// periodic noise on lattices that divide both sides (64, 32, 16, 8, 4), and
// every crater is measured with wrap-around distances. The field is lit from
// the upper left and dithered to the eight shades.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/mkassets/bmp_writer.h"
#include "tools/mkassets/pixel_art.h"

namespace {

constexpr int W = 320;
constexpr int H = 192;
constexpr int SHADES = 8;


// Value noise on a lattice of spacing cell pixels, periodic over W x H.
struct PeriodicNoise {
    int cell, nx, ny;
    std::vector<double> values;
    PeriodicNoise(int cell_pixels, Lcg& rng) : cell(cell_pixels), nx(W / cell_pixels), ny(H / cell_pixels) {
        values.resize(size_t(nx) * size_t(ny));
        for (double& v : values) v = rng.unit();
    }
    double lattice(int i, int j) const {
        return values[size_t((j % ny + ny) % ny) * size_t(nx) + size_t((i % nx + nx) % nx)];
    }
    double at(double x, double y) const {
        const double fx = x / cell, fy = y / cell;
        const int i = int(std::floor(fx)), j = int(std::floor(fy));
        double tx = fx - i, ty = fy - j;
        tx = tx * tx * (3 - 2 * tx);
        ty = ty * ty * (3 - 2 * ty);
        const double a = lattice(i, j) + (lattice(i + 1, j) - lattice(i, j)) * tx;
        const double b = lattice(i, j + 1) + (lattice(i + 1, j + 1) - lattice(i, j + 1)) * tx;
        return a + (b - a) * ty;
    }
};

struct Crater {
    double x, y, r, depth;
};

double wrapped_delta(double d, double period) {
    d = std::fmod(d, period);
    if (d > period / 2) d -= period;
    if (d < -period / 2) d += period;
    return d;
}


}  // namespace

IndexedPicture draw_landscape() {
    Lcg rng{0x4d4f4f4e};
    const PeriodicNoise octaves[] = {PeriodicNoise(64, rng), PeriodicNoise(32, rng), PeriodicNoise(16, rng),
                                     PeriodicNoise(8, rng), PeriodicNoise(4, rng)};
    const double weights[] = {10, 5, 2.2, 1.0, 0.5};
    const PeriodicNoise maria(64, rng);  // dark plains

    std::vector<Crater> craters;
    for (int i = 0; i < 80; ++i) {
        const double u = rng.unit();
        const double r = 2.5 + 22 * u * u * u;  // many small, a few large
        craters.push_back({rng.unit() * W, rng.unit() * H, r, 0.9 * r});
    }

    std::vector<double> height(size_t(W) * H, 0), albedo(size_t(W) * H, 0);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            double h = 0;
            for (size_t o = 0; o < std::size(octaves); ++o) h += weights[o] * octaves[o].at(x, y);
            for (const Crater& c : craters) {
                const double dx = wrapped_delta(x - c.x, W), dy = wrapped_delta(y - c.y, H);
                const double d = std::sqrt(dx * dx + dy * dy) / c.r;
                if (d < 1) {
                    h -= c.depth * (1 - d * d);
                }
                const double rim = (d - 1) / 0.35;
                if (d < 2.2) h += 0.35 * c.depth * std::exp(-rim * rim);
            }
            height[size_t(y) * W + x] = h;
            const double m = maria.at(x, y);
            const double plain = std::clamp((m - 0.45) / 0.3, 0.0, 1.0);
            albedo[size_t(y) * W + x] = 1.0 - 0.3 * plain * plain * (3 - 2 * plain);
        }
    }

    IndexedPicture p(W, H, 4);
    for (int i = 0; i < SHADES; ++i) {
        const double t = i / double(SHADES - 1);
        const int grey = int(std::lround(12 + 150 * t));
        const int blue = int(std::lround(20 + 152 * t));
        p.colours.push_back(uint32_t(grey) << 16 | uint32_t(grey) << 8 | uint32_t(blue));
    }
    auto h_at = [&](int x, int y) { return height[size_t((y + H) % H) * W + size_t((x + W) % W)]; };
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const double gx = h_at(x + 1, y) - h_at(x - 1, y);
            const double gy = h_at(x, y + 1) - h_at(x, y - 1);
            // Light from the upper left, low over the horizon.
            double light = 0.55 + 0.09 * (gx + gy);
            light = std::clamp(light, 0.0, 1.0) * albedo[size_t(y) * W + x];
            p.at(x, y) = uint8_t(dithered(light, SHADES, x, y));
        }
    }
    return p;
}
