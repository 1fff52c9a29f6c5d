// DIB reader. Header fields (little-endian): size +0, width +4, height +8
// (negative: top-down rows), planes +12, bit count +14, compression +16,
// colours used +32. The colour table follows the header as blue, green,
// red, reserved; each row is padded to a multiple of four bytes.
#include "platform/dib.h"

namespace {

constexpr uint32_t HEADER_BYTES = 40;
constexpr uint32_t BI_RGB = 0;

uint32_t read_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t read_le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t rgb(uint8_t red, uint8_t green, uint8_t blue) {
    return uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
}

}  // namespace

bool dib_decode(const uint8_t* dib, size_t dib_bytes, size_t bits_offset, DibPicture* picture) {
    if (!dib || dib_bytes < HEADER_BYTES) {
        return false;
    }
    const uint32_t header_bytes = read_le32(dib);
    const int32_t width = int32_t(read_le32(dib + 4));
    const int32_t raw_height = int32_t(read_le32(dib + 8));
    const int bit_count = read_le16(dib + 14);
    const uint32_t compression = read_le32(dib + 16);
    const uint32_t used = read_le32(dib + 32);
    if (header_bytes < HEADER_BYTES || header_bytes > dib_bytes || compression != BI_RGB) {
        return false;
    }
    if (raw_height == INT32_MIN || width <= 0 || width > DIB_MAX_SIDE || raw_height == 0) {
        return false;
    }
    const bool top_down = raw_height < 0;
    const int height = top_down ? -raw_height : raw_height;
    if (height > DIB_MAX_SIDE) {
        return false;
    }
    const bool indexed = bit_count == 1 || bit_count == 4 || bit_count == 8;
    if (!indexed && bit_count != 24 && bit_count != 32) {
        return false;
    }

    uint32_t table[256] = {};
    if (indexed) {
        const uint32_t table_size = 1u << bit_count;
        const uint32_t count = used != 0 ? used : table_size;
        if (count > table_size || header_bytes + 4 * size_t(count) > dib_bytes) {
            return false;
        }
        const uint8_t* entry = dib + header_bytes;
        for (uint32_t i = 0; i < count; ++i, entry += 4) {
            table[i] = rgb(entry[2], entry[1], entry[0]);
        }
    }

    const size_t stride = (size_t(width) * size_t(bit_count) + 31) / 32 * 4;
    if (bits_offset > dib_bytes || (dib_bytes - bits_offset) / stride < size_t(height)) {
        return false;
    }

    DibPicture out;
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const int source_row = top_down ? y : height - 1 - y;
        const uint8_t* row = dib + bits_offset + size_t(source_row) * stride;
        uint32_t* dst = out.pixels.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            switch (bit_count) {
            case 1: dst[x] = table[(row[x >> 3] >> (7 - (x & 7))) & 1]; break;
            case 4: dst[x] = table[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15]; break;
            case 8: dst[x] = table[row[x]]; break;
            case 24: dst[x] = rgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
            default: dst[x] = rgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]); break;
            }
        }
    }
    *picture = std::move(out);
    return true;
}
