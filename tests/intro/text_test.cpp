// Text pages, the glyph writer and the two band effects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "intro/scene.h"
#include "intro/text.h"
#include "tests/intro/image_fixture.h"

namespace {

constexpr uint32_t UNTOUCHED = 0x00ABCDEF;

TEST(PageTexts, LinesHaveTheirRolesAndLengths) {
    const int lengths[PAGE_COUNT] = {
        33, 27, 17, 7, 13, 25, 40, 3, 9, 12, 20, 14, 40, 9, 12, 15, 14, 40, 22, 14, 18, 40, 35,
        7, 8, 5, 7, 6, 5, 6, 4, 14, 7, 12, 5, 6, 6, 10, 8, 17, 7, 7, 5, 6, 6, 10, 15, 17, 6,
        4, 9, 10, 6, 6, 8, 11, 7, 7, 3, 7, 8, 12, 36};
    const std::string charset = font_charset;
    for (int i = 0; i < PAGE_COUNT; ++i) {
        SCOPED_TRACE(testing::Message() << "line " << i << ": \"" << page_texts[i] << "\"");
        const std::string line = page_texts[i];
        EXPECT_EQ(int(line.size()), lengths[i]);
        EXPECT_EQ(line.find_first_not_of(charset), std::string::npos);
    }
    const struct {
        int index;
        const char* text;
    } fixed[] = {
        {1, "their newest intro........."}, {7, "or,"}, {8, "(no name)"}, {13, "(no name)"},
        {18, "call soon our board..."}, {22, "greets to our worshipped contacts.."},
    };
    for (const auto& f : fixed) EXPECT_STREQ(page_texts[f.index], f.text);
    for (int i : {6, 12, 17, 21}) EXPECT_EQ(std::string(page_texts[i]), std::string(40, '-'));
    EXPECT_EQ(std::string(page_texts[62]), std::string(36, '-'));

    // The group's name: spelled out with blanks in the title, in the contact
    // heading, on its own line.
    const std::string name = page_texts[3];
    std::string spaced;
    for (char c : name) spaced += std::string(1, c) + " ";
    EXPECT_EQ(std::string(page_texts[0]), spaced + "   p r e s e n t s ");
    EXPECT_EQ(std::string(page_texts[2]), "contact " + name + " :");
    EXPECT_STREQ(page_texts[11], page_texts[16]);  // the same country twice
    const std::string sysop = page_texts[20];
    EXPECT_EQ(sysop.rfind("sysop:", 0), 0u);
    EXPECT_EQ(sysop.substr(sysop.size() - 5), "(!!!)");
}

TEST(FontCharset, IsTheFiftyGlyphMap) {
    EXPECT_STREQ(font_charset, "abcdefghijklmnopqrstuvwxyz1234567890-.:+^,!?><()/ ");
    EXPECT_EQ(std::strlen(font_charset), 50u);
}

class TextWriterTest : public testing::Test {
protected:
    void SetUp() override {
        load_test_image(font, 400, 15);
        font.set_cell_size(8, 15);
        writer.bind(&font, font_charset);
        fill_frame(UNTOUCHED);
    }
    // The 8 x 15 frame block at (x, y) is glyph cell of the strip.
    void expect_glyph(int x, int y, int cell) {
        for (int r = 0; r < 15; ++r) {
            for (int c = 0; c < 8; ++c) {
                ASSERT_EQ(frame_at(x + c, y + r), source_pixel(cell * 8 + c, r))
                    << "glyph " << cell << " at " << x << "," << y;
            }
        }
    }
    Image font;
    TextWriter writer;
};

TEST_F(TextWriterTest, DrawsEachCharacterWithItsGlyphCell) {
    writer.write("az0 /", 10, 20, FRAME_WIDTH);
    const int cells[] = {0, 25, 35, 49, 48};
    for (int i = 0; i < 5; ++i) expect_glyph(10 + 8 * i, 20, cells[i]);
    EXPECT_EQ(frame_at(50, 20), UNTOUCHED);
    EXPECT_EQ(frame_at(9, 20), UNTOUCHED);
}

TEST_F(TextWriterTest, WrapsOnceThePenPassesTheLimit) {
    // Pen columns 316, 324, 332: the glyph at 332 copies nothing, and the
    // pen then passes the limit and wraps.
    writer.write("abcd", 316, 0, 332);
    expect_glyph(316, 0, 0);
    expect_glyph(324, 0, 1);
    expect_glyph(316, 15, 3);
    // With a limit of 324 the pen wraps after the second glyph.
    fill_frame(UNTOUCHED);
    writer.write("abc", 316, 100, 323);
    expect_glyph(316, 100, 0);
    expect_glyph(316, 115, 1);
    expect_glyph(316, 130, 2);
}

TEST_F(TextWriterTest, UnknownCharactersAdvanceWithoutDrawing) {
    writer.write("a#b", 0, 0, FRAME_WIDTH);
    expect_glyph(0, 0, 0);
    EXPECT_EQ(frame_at(8, 0), UNTOUCHED);
    expect_glyph(16, 0, 1);
}

TEST(SceneText, LinesAreCentredOverTheFrame) {
    const struct {
        int length, x;
    } cases[] = {{40, 6}, {33, 34}, {7, 138}, {36, 22}, {3, 154}, {0, 166}};
    for (const auto& c : cases) EXPECT_EQ(scene_text_x(c.length, 8), c.x) << c.length;
}

// One colour per row, a different one per column, to see every channel.
uint32_t shade_source(int x, int y) {
    return uint32_t((90 + y) % 256) << 16 | uint32_t((x * 7) % 256) << 8 | uint32_t(255 - x % 200);
}

uint32_t scaled(uint32_t v, double factor) {
    const auto ch = [&](int shift) { return uint32_t(double((v >> shift) & 0xFF) * factor) << shift; };
    return ch(16) | ch(8) | ch(0);
}

TEST(ShadeLogoEdges, DarkensFourRowsAboveAndFourBelowWithTheirFactors) {
    for (int y = 0; y < FRAME_HEIGHT; ++y)
        for (int x = 0; x < FRAME_WIDTH; ++x) frame_buffer.pixels[y * FRAME_WIDTH + x] = shade_source(x, y);
    shade_logo_edges(73);
    const struct {
        int row;
        double factor;
    } rows[] = {{69, 1.00}, {70, 0.85}, {71, 0.70}, {72, 0.55},
                {211, 0.40}, {212, 0.55}, {213, 0.70}, {214, 0.85}};
    for (int y = 0; y < FRAME_HEIGHT; ++y) {
        double factor = 1;
        for (const auto& r : rows) factor = r.row == y ? r.factor : factor;
        for (int x = 0; x < FRAME_WIDTH; ++x) {
            ASSERT_EQ(frame_at(x, y), scaled(shade_source(x, y), factor)) << x << "," << y;
        }
    }
}

TEST(ShadeLogoEdges, RoundsEachChannelDown) {
    const struct {
        uint32_t value;
        int row;
        uint32_t expect;
    } cases[] = {
        {0x5A5A5A, 71, 0x3E3E3E},   // 90 * 0.70 is just under 63: 62
        {0xFFFFFF, 70, 0xD8D8D8},   // 255 * 0.85: 216
        {0xFFFFFF, 211, 0x666666},  // 255 * 0.40: 102
        {0xFF0000, 69, 0xFF0000},   // the farthest row above keeps its colours
        {0x010203, 214, 0x000102},
    };
    for (const auto& c : cases) {
        fill_frame(c.value);
        shade_logo_edges(73);
        EXPECT_EQ(frame_at(17, c.row), c.expect) << std::hex << c.value << " row " << std::dec << c.row;
    }
}

TEST(ShadeLogoEdges, RowsOutsideTheFrameAreLeftOut) {
    fill_frame(0xFFFFFF);
    shade_logo_edges(2);  // rows -2 ... 1 above, 140 ... 143 below
    EXPECT_EQ(frame_at(0, 0), 0xB2B2B2u);  // factor 0.70
    EXPECT_EQ(frame_at(0, 140), 0x666666u);
    shade_logo_edges(280);  // 276 ... 279 above, 418 ... beyond the frame
    EXPECT_EQ(frame_at(0, 279), 0x8C8C8Cu);  // 0.55
}

// The pixels of the band that dissolve_text_band(t) blackens, replayed from
// the same generator state.
std::vector<bool> expected_blackened(unsigned seed, float t) {
    std::srand(seed);
    std::vector<bool> black;
    for (int i = 0; i < TEXT_BAND_ROWS * FRAME_WIDTH; ++i) black.push_back(std::rand() % 8 > double(t) * 32);
    return black;
}

TEST(DissolveTextBand, BlackensTheShareOfPixelsThatTheTimeGives) {
    const struct {
        float t;
        int min_black, max_black;  // out of 4,980
    } cases[] = {
        {-0.05f, 4980, 4980}, {0.0f, 4150, 4560},     {1 / 32.0f, 3500, 3970},
        {3 / 32.0f, 2200, 2780}, {0.2f, 500, 780},     {7 / 32.0f, 0, 0},
        {0.25f, 0, 0},        {3.9f, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "t = " << c.t);
        const unsigned seed = 1234;
        const std::vector<bool> expect = expected_blackened(seed, c.t);
        fill_frame(UNTOUCHED);
        std::srand(seed);
        dissolve_text_band(c.t);
        int black = 0;
        for (int y = 0; y < FRAME_HEIGHT; ++y) {
            for (int x = 0; x < FRAME_WIDTH; ++x) {
                const bool in_band = y >= 178 && y <= 192;
                const uint32_t v = frame_at(x, y);
                if (!in_band) {
                    ASSERT_EQ(v, UNTOUCHED) << x << "," << y;
                    continue;
                }
                ASSERT_EQ(v == 0, bool(expect[size_t((y - 178) * FRAME_WIDTH + x)])) << x << "," << y;
                black += v == 0;
            }
        }
        EXPECT_GE(black, c.min_black);
        EXPECT_LE(black, c.max_black);
    }
}

}  // namespace
