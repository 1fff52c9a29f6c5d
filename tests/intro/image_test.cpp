// Images and the blitter: loading from bitmap resources, opaque cell blits
// with clipping, and the wrapped fill of the whole frame.
#include <gtest/gtest.h>

#include "intro/image.h"
#include "platform/embedded_resources.h"
#include "tests/intro/image_fixture.h"

namespace {

constexpr uint32_t UNTOUCHED = 0x00ABCDEF;

TEST(PaletteFromDib, CountsTheColourTable) {
    const struct {
        int bits;
        uint32_t used;
        int expect;
        bool palette;
    } cases[] = {
        {4, 8, 8, true},  {4, 0, 16, true},   {8, 35, 35, true}, {8, 0, 256, true},
        {1, 0, 2, true},  {24, 0, 0, false},  {32, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.used << " used");
        std::vector<uint32_t> table(size_t(c.expect), 0x123456);
        const DibLayout layout{2, 2, c.bits, table, c.used, false};
        const std::vector<uint8_t> dib = build_dib(layout, [](int, int) { return 0u; });
        int count = -1;
        PlatformPalette* palette = palette_from_dib(dib.data(), dib.size(), &count);
        EXPECT_EQ(count, c.expect);
        EXPECT_EQ(palette != nullptr, c.palette);
        palette_delete(palette);
    }
}

TEST(LoadBitmapResource, ConvertsIndexedResourcesToTheirTableColours) {
    // 4-bit, 8 colours used, 5 x 3 bottom-up: the resource the background is.
    const std::vector<uint32_t> table = {0x000000, 0x112233, 0x445566, 0x778899,
                                         0xAABBCC, 0xDDEEFF, 0x102030, 0x405060};
    const DibLayout layout{5, 3, 4, table, 8, false};
    const std::vector<uint8_t> dib = build_dib(layout, [](int x, int y) { return uint32_t(x + 2 * y) % 8; });
    const EmbeddedResource resources[] = {{RESOURCE_BITMAP, 117, dib.data(), dib.size()}};
    resource_install(resources, 1);

    PlatformPalette* palette = nullptr;
    Image image;
    image.load(load_bitmap_resource(117, &palette));
    EXPECT_NE(palette, nullptr);
    palette_delete(palette);
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.draw_width, 5);
    EXPECT_EQ(image.draw_height, 3);
    EXPECT_EQ(image.bits_per_pixel, 32);
    EXPECT_EQ(image.row_pixels, 5);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(image.pixels[y * 5 + x], table[size_t(x + 2 * y) % 8]) << x << "," << y;
        }
    }

    // A number that is not there gives no bitmap and no palette.
    palette = reinterpret_cast<PlatformPalette*>(1);
    EXPECT_EQ(load_bitmap_resource(112, &palette), nullptr);
    EXPECT_EQ(palette, nullptr);
    resource_install(nullptr, 0);
}

TEST(ImageLoad, AMissingOrDamagedBitmapLeavesAnEmptyImageThatDrawsBlack) {
    const std::vector<uint8_t> truncated(30, 0);
    const EmbeddedResource resources[] = {{RESOURCE_BITMAP, 114, truncated.data(), truncated.size()}};
    resource_install(resources, 1);
    for (int number : {112, 114}) {
        SCOPED_TRACE(number);
        PlatformPalette* palette = nullptr;
        Image image;
        image.load(load_bitmap_resource(number, &palette));
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.pixels, nullptr);
        fill_frame(UNTOUCHED);
        image.blit(0, 0, 0);
        EXPECT_EQ(frame_at(0, 0), UNTOUCHED);
        image.blit_wrapped(5, 5);
        EXPECT_EQ(frame_at(0, 0), 0u);
        EXPECT_EQ(frame_at(FRAME_WIDTH - 1, FRAME_HEIGHT - 1), 0u);
    }
    resource_install(nullptr, 0);
}

// Checks the frame: the rectangle (x, y, w, h) holds source pixels starting
// at (sx, sy), everything else is untouched.
void expect_copied_rect(int x, int y, int w, int h, int sx, int sy) {
    int wrong = 0;
    for (int r = 0; r < FRAME_HEIGHT; ++r) {
        for (int c = 0; c < FRAME_WIDTH; ++c) {
            const bool inside = c >= x && c < x + w && r >= y && r < y + h;
            const uint32_t expect = inside ? source_pixel(sx + c - x, sy + r - y) : UNTOUCHED;
            if (frame_at(c, r) != expect && ++wrong <= 3) {
                ADD_FAILURE() << "pixel " << c << "," << r << ": " << std::hex << frame_at(c, r)
                              << " instead of " << expect;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(ImageBlit, CopiesOneCellClippedAtTheRightAndBottomEdges) {
    Image logo;
    load_test_image(logo, 332, 138);
    Image font;
    load_test_image(font, 400, 15);
    font.set_cell_size(8, 15);
    const struct {
        const char* what;
        const Image* image;
        int x, y, cell;
        int expect_w, expect_h, expect_sx;
    } cases[] = {
        {"logo at (0, 73): nothing clipped", &logo, 0, 73, 0, 332, 138, 0},
        {"logo low down: rows clipped", &logo, 0, 200, 0, 332, 84, 0},
        {"glyph 5 in the middle", &font, 100, 178, 5, 8, 15, 40},
        {"glyph at 328 copies 4 columns", &font, 328, 178, 7, 4, 15, 56},
        {"glyph at the right edge copies nothing", &font, 332, 178, 3, 0, 0, 0},
        {"glyph in the last rows", &font, 20, 275, 49, 8, 9, 392},
        {"glyph below the frame copies nothing", &font, 20, 284, 1, 0, 0, 0},
        {"a cell beyond the strip copies nothing", &font, 20, 20, 50, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fill_frame(UNTOUCHED);
        c.image->blit(c.x, c.y, c.cell);
        expect_copied_rect(c.x, c.y, c.expect_w, c.expect_h, c.expect_sx, 0);
    }
    // The clip of one call leaves the cell size alone: the next glyph is whole.
    fill_frame(UNTOUCHED);
    font.blit(328, 0, 1);
    font.blit(40, 0, 2);
    EXPECT_EQ(font.draw_width, 8);
    EXPECT_EQ(frame_at(47, 14), source_pixel(23, 14));
}

TEST(ImageBlit, NegativePositionsAreClippedAtTheLeftAndTop) {
    Image font;
    load_test_image(font, 400, 15);
    font.set_cell_size(8, 15);
    fill_frame(UNTOUCHED);
    font.blit(-3, -5, 2);
    expect_copied_rect(0, 0, 5, 10, 19, 5);
}

TEST(ImageBlitWrapped, FillsTheFrameFromTheWrappedOffset) {
    Image background;
    load_test_image(background, 320, 192);
    const struct {
        int x, y;
        int expect_x0, expect_y0;
    } cases[] = {
        {0, 0, 0, 0},       {-640, -142, 0, 50}, {640, 242, 0, 50}, {310, 191, 310, 191},
        {-1, -1, 319, 191}, {1000, -500, 40, 76}, {-330, 10, 310, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.x << "," << c.y);
        fill_frame(UNTOUCHED);
        background.blit_wrapped(c.x, c.y);
        int wrong = 0;
        for (int k = 0; k < FRAME_HEIGHT; ++k) {
            for (int j = 0; j < FRAME_WIDTH; ++j) {
                const uint32_t expect = source_pixel((c.expect_x0 + j) % 320, (c.expect_y0 + k) % 192);
                if (frame_at(j, k) != expect) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    // The worked examples: x0 = 310 puts image column 0 at frame column 10;
    // y = 191 puts image row 0 on the second frame row.
    background.blit_wrapped(310, 191);
    EXPECT_EQ(frame_at(9, 0), source_pixel(319, 191));
    EXPECT_EQ(frame_at(10, 0), source_pixel(0, 191));
    EXPECT_EQ(frame_at(0, 1), source_pixel(310, 0));
}

}  // namespace
