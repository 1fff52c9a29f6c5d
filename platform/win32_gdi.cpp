// Win32 host, resources and GDI: bitmap and "song" resources of the
// executable, logical palettes, and device bitmaps compatible with the
// screen (32 bits per pixel once the display mode is set, so GetBitmapBits
// hands back 0x00RRGGBB words, rows top-down).
#include <windows.h>

#include "platform/platform.h"

namespace {

HBITMAP as_hbitmap(const PlatformBitmap* bitmap) {
    return reinterpret_cast<HBITMAP>(const_cast<PlatformBitmap*>(bitmap));
}

HPALETTE as_hpalette(PlatformPalette* palette) {
    return reinterpret_cast<HPALETTE>(palette);
}

}  // namespace

ResourceData resource_load(ResourceType type, int number) {
    HMODULE module = GetModuleHandleA(nullptr);
    const char* type_name = type == RESOURCE_BITMAP ? reinterpret_cast<const char*>(RT_BITMAP) : "song";
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(number), type_name);
    if (!found) {
        return {nullptr, 0};
    }
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) {
        return {nullptr, 0};
    }
    return {static_cast<const uint8_t*>(data), size_t(SizeofResource(module, found))};
}

PlatformPalette* palette_create(const PaletteColour* colours, int count) {
    if (!colours || count <= 0 || count > 256) {
        return nullptr;
    }
    // A LOGPALETTE: version, entry count, then red, green, blue, flags.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(8 + 4 * count));
    if (!memory) {
        return nullptr;
    }
    auto* logical = static_cast<LOGPALETTE*>(GlobalLock(memory));
    HPALETTE palette = nullptr;
    if (logical) {
        logical->palVersion = 0x300;
        logical->palNumEntries = WORD(count);
        PALETTEENTRY* entries = logical->palPalEntry;
        for (int i = 0; i < count; ++i) {
            entries[i] = {colours[i].red, colours[i].green, colours[i].blue, 0};
        }
        palette = CreatePalette(logical);
        GlobalUnlock(memory);
    }
    GlobalFree(memory);
    return reinterpret_cast<PlatformPalette*>(palette);
}

void palette_delete(PlatformPalette* palette) {
    if (palette) {
        DeleteObject(as_hpalette(palette));
    }
}

PlatformBitmap* bitmap_create(const uint8_t* dib, size_t dib_bytes, size_t bits_offset,
                              PlatformPalette* palette) {
    if (!dib || dib_bytes < sizeof(BITMAPINFOHEADER) || bits_offset >= dib_bytes) {
        return nullptr;
    }
    HDC screen = GetDC(nullptr);
    if (!screen) {
        return nullptr;
    }
    if (palette) {
        SelectPalette(screen, as_hpalette(palette), FALSE);
        RealizePalette(screen);
    }
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib);
    HBITMAP bitmap = CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, dib + bits_offset, info,
                                    DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return reinterpret_cast<PlatformBitmap*>(bitmap);
}

bool bitmap_info(const PlatformBitmap* bitmap, BitmapInfo* info) {
    BITMAP record;
    if (!bitmap || GetObjectA(as_hbitmap(bitmap), sizeof record, &record) != sizeof record) {
        return false;
    }
    info->width = record.bmWidth;
    info->height = record.bmHeight;
    info->bytes_per_row = record.bmWidthBytes;
    info->bits_per_pixel = record.bmBitsPixel;
    return true;
}

size_t bitmap_bits(const PlatformBitmap* bitmap, void* out, size_t bytes) {
    if (!bitmap || !out) {
        return 0;
    }
    return size_t(GetBitmapBits(as_hbitmap(bitmap), LONG(bytes), out));
}

void bitmap_delete(PlatformBitmap* bitmap) {
    if (bitmap) {
        DeleteObject(as_hbitmap(bitmap));
    }
}
