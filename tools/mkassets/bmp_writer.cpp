// BMP writer: a 14-byte file header, the 40-byte info header with the
// number of colours used, the colour table, then the rows bottom-up, each
// padded to a multiple of four bytes.
#include "tools/mkassets/bmp_writer.h"

#include "tools/file_io.h"

namespace {

void put_le16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put_le32(std::vector<uint8_t>& out, uint32_t v) {
    put_le16(out, v & 0xFFFF);
    put_le16(out, v >> 16);
}

}  // namespace

std::vector<uint8_t> bmp_encode(const IndexedPicture& p) {
    const size_t max_colours = size_t(1) << p.bits_per_pixel;
    if ((p.bits_per_pixel != 4 && p.bits_per_pixel != 8) || p.colours.empty() ||
        p.colours.size() > max_colours) {
        return {};
    }
    for (uint8_t index : p.indices) {
        if (index >= p.colours.size()) {
            return {};
        }
    }
    const uint32_t stride = (uint32_t(p.width) * uint32_t(p.bits_per_pixel) + 31) / 32 * 4;
    const uint32_t table_bytes = uint32_t(p.colours.size()) * 4;
    const uint32_t bits_offset = 14 + 40 + table_bytes;
    const uint32_t image_bytes = stride * uint32_t(p.height);

    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put_le32(out, bits_offset + image_bytes);
    put_le32(out, 0);
    put_le32(out, bits_offset);

    put_le32(out, 40);
    put_le32(out, uint32_t(p.width));
    put_le32(out, uint32_t(p.height));  // positive: bottom-up rows
    put_le16(out, 1);
    put_le16(out, uint32_t(p.bits_per_pixel));
    put_le32(out, 0);  // BI_RGB
    put_le32(out, image_bytes);
    put_le32(out, 2835);  // 72 dpi
    put_le32(out, 2835);
    put_le32(out, uint32_t(p.colours.size()));
    put_le32(out, uint32_t(p.colours.size()));

    for (uint32_t c : p.colours) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c >> 16));
        out.push_back(0);
    }
    for (int y = p.height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < p.width; ++x) {
            const uint8_t v = p.at(x, y);
            if (p.bits_per_pixel == 8) {
                row[size_t(x)] = v;
            } else {
                row[size_t(x) / 2] |= uint8_t(x % 2 == 0 ? v << 4 : v);
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

bool bmp_write(const std::string& path, const IndexedPicture& picture) {
    const std::vector<uint8_t> bytes = bmp_encode(picture);
    return !bytes.empty() && file_write_all(path, bytes);
}
