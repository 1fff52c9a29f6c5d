// The pictures the intro carries, as its resources hold them: sizes, depths
// and colour tables, the black band of the logo, the font's glyphs.
#include <gtest/gtest.h>

#include <set>

#include "intro/scene.h"
#include "platform/dib.h"
#include "platform/embedded_resources.h"

namespace {

struct Resource {
    const uint8_t* data = nullptr;
    size_t bytes = 0;
    int bits() const { return data[14] | data[15] << 8; }
    uint32_t colours_used() const { return uint32_t(data[32] | data[33] << 8); }
    size_t bits_offset() const { return 40 + 4 * size_t(colours_used()); }
};

Resource find_bitmap(int number) {
    for (size_t i = 0; i < intro_resource_count; ++i) {
        const EmbeddedResource& r = intro_resources[i];
        if (r.type == RESOURCE_BITMAP && r.number == number) return {r.data, r.bytes};
    }
    return {};
}

TEST(IntroAssets, BitmapsHaveTheirSizesDepthsAndColourCounts) {
    const struct {
        int number, width, height, bits;
        uint32_t colours;
    } cases[] = {
        {RESOURCE_LOGO, 332, 138, 8, 35},
        {RESOURCE_FONT, 400, 15, 4, 4},
        {RESOURCE_BACKGROUND, 320, 192, 4, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const Resource r = find_bitmap(c.number);
        ASSERT_NE(r.data, nullptr);
        EXPECT_EQ(r.bits(), c.bits);
        EXPECT_EQ(r.colours_used(), c.colours);
        DibPicture picture;
        ASSERT_TRUE(dib_decode(r.data, r.bytes, r.bits_offset(), &picture));
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        // Every colour of the table is used somewhere.
        const std::set<uint32_t> used(picture.pixels.begin(), picture.pixels.end());
        EXPECT_EQ(used.size(), c.colours);
    }
}

TEST(IntroAssets, LogoIsBlackWhereTheTextLineLies) {
    const Resource r = find_bitmap(RESOURCE_LOGO);
    ASSERT_NE(r.data, nullptr);
    DibPicture logo;
    ASSERT_TRUE(dib_decode(r.data, r.bytes, r.bits_offset(), &logo));
    for (int y = 95; y <= 129; ++y)
        for (int x = 0; x < 332; ++x) ASSERT_EQ(logo.pixels[size_t(y * 332 + x)], 0u) << x << "," << y;
    int lit_above = 0;
    for (int i = 0; i < 95 * 332; ++i) lit_above += logo.pixels[size_t(i)] != 0;
    EXPECT_GT(lit_above, 95 * 332 / 2);
}

TEST(IntroAssets, FontHasFourGreensAndFiftyGlyphsWithABlankLast) {
    const Resource r = find_bitmap(RESOURCE_FONT);
    ASSERT_NE(r.data, nullptr);
    DibPicture font;
    ASSERT_TRUE(dib_decode(r.data, r.bytes, r.bits_offset(), &font));
    const std::set<uint32_t> allowed = {0x000000, 0x667766, 0x556655, 0x223322};
    for (uint32_t v : font.pixels) ASSERT_TRUE(allowed.count(v)) << std::hex << v;
    for (int glyph = 0; glyph < 50; ++glyph) {
        int lit = 0;
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 8; ++x) lit += font.pixels[size_t(y * 400 + glyph * 8 + x)] != 0;
        if (glyph == 49) {
            EXPECT_EQ(lit, 0) << "the blank";
        } else {
            EXPECT_GT(lit, 4) << "glyph " << glyph;
        }
    }
}

}  // namespace
