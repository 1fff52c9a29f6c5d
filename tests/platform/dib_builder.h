// Packed DIBs built in code for tests: a 40-byte info header, a colour
// table and rows padded to four bytes, bottom-up unless top_down is set.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct DibLayout {
    int width = 1;
    int height = 1;
    int bits = 8;                    // 1, 4, 8, 24 or 32
    std::vector<uint32_t> colours;   // 0x00RRGGBB colour table
    uint32_t colours_used = 0;       // header field; 0 leaves it empty
    bool top_down = false;
};

inline void put_le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// value(x, y) gives the index (indexed depths) or the 0x00RRGGBB colour of
// pixel (x, y), y counted from the top.
inline std::vector<uint8_t> build_dib(const DibLayout& layout, const std::function<uint32_t(int, int)>& value) {
    std::vector<uint8_t> out;
    put_le(out, 40, 4);
    put_le(out, uint32_t(layout.width), 4);
    put_le(out, uint32_t(layout.top_down ? -layout.height : layout.height), 4);
    put_le(out, 1, 2);
    put_le(out, uint32_t(layout.bits), 2);
    put_le(out, 0, 4);
    put_le(out, 0, 4);
    put_le(out, 0, 4);
    put_le(out, 0, 4);
    put_le(out, layout.colours_used, 4);
    put_le(out, 0, 4);
    for (uint32_t c : layout.colours) put_le(out, c, 4);  // blue, green, red, 0
    const size_t stride = (size_t(layout.width) * size_t(layout.bits) + 31) / 32 * 4;
    for (int r = 0; r < layout.height; ++r) {
        const int y = layout.top_down ? r : layout.height - 1 - r;
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < layout.width; ++x) {
            const uint32_t v = value(x, y);
            switch (layout.bits) {
            case 1: row[size_t(x) / 8] |= uint8_t((v & 1) << (7 - x % 8)); break;
            case 4: row[size_t(x) / 2] |= uint8_t(x % 2 == 0 ? (v & 15) << 4 : v & 15); break;
            case 8: row[size_t(x)] = uint8_t(v); break;
            case 24:
                row[3 * size_t(x)] = uint8_t(v);
                row[3 * size_t(x) + 1] = uint8_t(v >> 8);
                row[3 * size_t(x) + 2] = uint8_t(v >> 16);
                break;
            default:
                for (int i = 0; i < 4; ++i) row[4 * size_t(x) + size_t(i)] = uint8_t(v >> (8 * i));
                break;
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Offset of the pixel bits in a DIB built from layout.
inline size_t dib_bits_offset(const DibLayout& layout) {
    return 40 + 4 * layout.colours.size();
}
