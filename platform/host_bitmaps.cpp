// Resources, palettes and bitmaps for the hosts without GDI (sdl, headless).
// The screen is always 32 bits per pixel here, so a "device bitmap" is the
// decoded picture: top-down rows of 0x00RRGGBB words, each pixel the colour
// of its colour-table entry. A palette has nothing to realise.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/dib.h"
#include "platform/embedded_resources.h"
#include "platform/platform.h"

struct PlatformBitmap {
    DibPicture picture;
};

struct PlatformPalette {
    int count;
    PaletteColour colours[256];
};

namespace {

struct ResourceTable {
    const EmbeddedResource* entries = nullptr;
    size_t count = 0;
};

ResourceTable resources;

}  // namespace

void resource_install(const EmbeddedResource* table, size_t count) {
    resources.entries = table;
    resources.count = table ? count : 0;
}

ResourceData resource_load(ResourceType type, int number) {
    for (size_t i = 0; i < resources.count; ++i) {
        const EmbeddedResource& r = resources.entries[i];
        if (r.type == type && r.number == number) {
            return {r.data, r.bytes};
        }
    }
    return {nullptr, 0};
}

PlatformPalette* palette_create(const PaletteColour* colours, int count) {
    if (!colours || count <= 0 || count > 256) {
        return nullptr;
    }
    auto* palette = new (std::nothrow) PlatformPalette{};
    if (!palette) {
        return nullptr;
    }
    palette->count = count;
    std::copy_n(colours, count, palette->colours);
    return palette;
}

void palette_delete(PlatformPalette* palette) {
    delete palette;
}

PlatformBitmap* bitmap_create(const uint8_t* dib, size_t dib_bytes, size_t bits_offset,
                              PlatformPalette*) {
    DibPicture picture;
    if (!dib_decode(dib, dib_bytes, bits_offset, &picture)) {
        return nullptr;
    }
    auto* bitmap = new (std::nothrow) PlatformBitmap{};
    if (!bitmap) {
        return nullptr;
    }
    bitmap->picture = std::move(picture);
    return bitmap;
}

bool bitmap_info(const PlatformBitmap* bitmap, BitmapInfo* info) {
    if (!bitmap) {
        return false;
    }
    info->width = bitmap->picture.width;
    info->height = bitmap->picture.height;
    info->bytes_per_row = bitmap->picture.width * 4;
    info->bits_per_pixel = 32;
    return true;
}

size_t bitmap_bits(const PlatformBitmap* bitmap, void* out, size_t bytes) {
    if (!bitmap || !out) {
        return 0;
    }
    const size_t n = std::min(bytes, bitmap->picture.pixels.size() * 4);
    std::memcpy(out, bitmap->picture.pixels.data(), n);
    return n;
}

void bitmap_delete(PlatformBitmap* bitmap) {
    delete bitmap;
}
