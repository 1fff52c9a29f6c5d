// Bitmap resources from arbitrary bytes: the DIB reader, and the path the
// intro takes (palette, host bitmap, its info and bits), must refuse or
// decode without reading or writing outside the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dib.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    // The first byte picks where the pixel bits start, as a colour count would.
    const size_t bits_offset = 40 + 4 * size_t(data[0]);
    const uint8_t* dib = data + 1;
    const size_t bytes = size - 1;
    DibPicture picture;
    if (dib_decode(dib, bytes, bits_offset, &picture)) {
        volatile uint32_t sink = 0;
        for (uint32_t v : picture.pixels) sink = sink + v;
    }
    PlatformBitmap* bitmap = bitmap_create(dib, bytes, bits_offset, nullptr);
    BitmapInfo info{};
    if (bitmap && bitmap_info(bitmap, &info)) {
        std::vector<uint32_t> out(size_t(info.width) * size_t(info.height));
        bitmap_bits(bitmap, out.data(), out.size() * 4);
    }
    bitmap_delete(bitmap);
    return 0;
}
