// The win32 bitmap path under wine: the intro's bitmap resources, compiled
// in with windres, go through GDI (palette, CreateDIBitmap, GetBitmapBits)
// into Images whose pixels must be exactly the colour-table colours that
// our own DIB reader finds in the same resource bytes.
// Prints each failed check and exits with the number of failures.
#include <windows.h>

#include <cstdio>

#include "intro/image.h"
#include "platform/dib.h"
#include "platform/platform.h"

namespace {

int failures = 0;

void fail(const char* what, int number) {
    std::printf("FAIL: resource %d: %s\n", number, what);
    ++failures;
}

}  // namespace

int main() {
    // GDI converts to the screen's format, which must be 32 bits a pixel.
    HDC screen = GetDC(nullptr);
    const int screen_bits = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    if (screen_bits != 32) {
        std::printf("FAIL: the screen has %d bits a pixel, not 32\n", screen_bits);
        return 1;
    }
    const struct {
        int number, width, height;
    } cases[] = {{112, 332, 138}, {114, 400, 15}, {117, 320, 192}};
    for (const auto& c : cases) {
        const ResourceData resource = resource_load(RESOURCE_BITMAP, c.number);
        if (!resource.data) {
            fail("not found", c.number);
            continue;
        }
        const int colours = resource.data[32] | resource.data[33] << 8;
        DibPicture expected;
        if (!dib_decode(resource.data, resource.bytes, 40 + 4 * size_t(colours), &expected)) {
            fail("our reader refuses it", c.number);
            continue;
        }
        Image image;
        load_image_resource(image, c.number);
        if (image.width != c.width || image.height != c.height || image.bits_per_pixel != 32) {
            fail("wrong size or depth", c.number);
            continue;
        }
        int wrong = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                wrong += image.pixels[y * image.row_pixels + x] != expected.pixels[size_t(y * c.width + x)];
        if (wrong) {
            std::printf("  %d pixels differ\n", wrong);
            fail("GDI pixels differ from the colour table", c.number);
        }
    }
    PlatformPalette* palette = nullptr;
    if (load_bitmap_resource(113, &palette) != nullptr || palette != nullptr) {
        fail("a missing number gives a bitmap", 113);
    }
    // A resource of the named type "song": raw file bytes (here a BMP file,
    // which keeps the "BM" file header a BITMAP resource drops).
    const ResourceData song = resource_load(RESOURCE_SONG, 105);
    if (!song.data || song.bytes < 54 || song.data[0] != 'B' || song.data[1] != 'M') {
        fail("the song resource is not found by its type name", 105);
    }
    std::printf("%s: %d failed checks\n", failures ? "FAIL" : "PASS", failures);
    return failures;
}
