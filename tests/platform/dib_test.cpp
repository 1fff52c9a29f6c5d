// DIB reader and the headless host: decoding of every supported depth, the
// refusal of damaged bitmaps, the surface copy at its own pitch, PNG shots.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/dib.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "tests/platform/dib_builder.h"
#include "tests/support.h"

namespace {

// A colour per index that keeps every channel distinct.
uint32_t colour_of(uint32_t index) {
    return (0x10 + index) << 16 | (0x40 + index) << 8 | (0x80 + index);
}

std::vector<uint32_t> table_of(int count) {
    std::vector<uint32_t> t;
    for (int i = 0; i < count; ++i) t.push_back(colour_of(uint32_t(i)));
    return t;
}

TEST(DibDecode, EachDepthGivesTopDownRowsOfTableColours) {
    const struct {
        int bits, width, height, colours;
        bool top_down;
    } cases[] = {
        {1, 13, 3, 2, false},  {4, 5, 4, 16, false}, {4, 7, 2, 8, true},
        {8, 6, 3, 35, false},  {8, 3, 5, 256, true}, {24, 5, 3, 0, false},
        {32, 4, 2, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.width << "x" << c.height
                                        << (c.top_down ? " top-down" : " bottom-up"));
        const bool indexed = c.bits <= 8;
        // A full table leaves the colours-used field 0, as most files do.
        const bool full_table = indexed && c.colours == 1 << c.bits;
        DibLayout layout{c.width, c.height, c.bits, table_of(c.colours),
                     uint32_t(full_table ? 0 : c.colours), c.top_down};
        auto value = [&](int x, int y) -> uint32_t {
            const uint32_t i = uint32_t(x * 7 + y * 3) % uint32_t(indexed ? c.colours : 256);
            return indexed ? i : colour_of(i) ^ uint32_t(y << 20);
        };
        const std::vector<uint8_t> dib = build_dib(layout, value);
        DibPicture picture;
        ASSERT_TRUE(dib_decode(dib.data(), dib.size(), dib_bits_offset(layout), &picture));
        ASSERT_EQ(picture.width, c.width);
        ASSERT_EQ(picture.height, c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const uint32_t expect = indexed ? colour_of(value(x, y)) : value(x, y);
                ASSERT_EQ(picture.pixels[size_t(y * c.width + x)], expect) << x << "," << y;
            }
        }
    }
}

TEST(DibDecode, DamagedBitmapsAreRefused) {
    const DibLayout layout{9, 4, 4, table_of(16), 0, false};
    const std::vector<uint8_t> good = build_dib(layout, [](int x, int y) { return uint32_t(x + y) % 16; });
    const size_t bits = dib_bits_offset(layout);
    auto patched = [&](size_t at, uint32_t v, int bytes) {
        std::vector<uint8_t> d = good;
        for (int i = 0; i < bytes; ++i) d.at(at + size_t(i)) = uint8_t(v >> (8 * i));
        return d;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> dib;
        size_t size;
        size_t bits_offset;
    } cases[] = {
        {"header cut short", good, 39, bits},
        {"last row cut short", good, good.size() - 1, bits},
        {"bits beyond the end", good, good.size(), good.size() + 4},
        {"compressed", patched(16, 2, 4), good.size(), bits},
        {"zero width", patched(4, 0, 4), good.size(), bits},
        {"negative width", patched(4, 0xFFFFFFF0u, 4), good.size(), bits},
        {"zero height", patched(8, 0, 4), good.size(), bits},
        {"most negative height", patched(8, 0x80000000u, 4), good.size(), bits},
        {"giant height", patched(8, 1u << 30, 4), good.size(), bits},
        {"giant width", patched(4, 1u << 30, 4), good.size(), bits},
        {"16 bits", patched(14, 16, 2), good.size(), bits},
        {"more colours used than the depth has", patched(32, 17, 4), good.size(), bits},
        {"colour table beyond the end", patched(32, 16, 4), 60, 60},
        {"header size beyond the end", patched(0, 100000, 4), good.size(), bits},
        {"header size too small", patched(0, 12, 4), good.size(), bits},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DibPicture picture;
        picture.width = -7;  // untouched on failure
        EXPECT_FALSE(dib_decode(c.dib.data(), c.size, c.bits_offset, &picture));
        EXPECT_EQ(picture.width, -7);
    }
    DibPicture picture;
    EXPECT_FALSE(dib_decode(nullptr, 100, 0, &picture));
    EXPECT_TRUE(dib_decode(good.data(), good.size(), bits, &picture));
}

TEST(HostBitmap, ReportsThirtyTwoBitRowsAndCopiesThem) {
    const DibLayout layout{3, 2, 4, table_of(4), 4, false};
    const std::vector<uint8_t> dib = build_dib(layout, [](int x, int y) { return uint32_t(x + y) % 4; });
    PlatformBitmap* bitmap = bitmap_create(dib.data(), dib.size(), dib_bits_offset(layout), nullptr);
    ASSERT_NE(bitmap, nullptr);
    BitmapInfo info{};
    ASSERT_TRUE(bitmap_info(bitmap, &info));
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.bits_per_pixel, 32);
    EXPECT_EQ(info.bytes_per_row, 12);
    uint32_t out[7] = {0, 0, 0, 0, 0, 0, 0xABCDEF};
    EXPECT_EQ(bitmap_bits(bitmap, out, 24), 24u);
    const uint32_t expect[7] = {colour_of(0), colour_of(1), colour_of(2),
                                colour_of(1), colour_of(2), colour_of(3), 0xABCDEF};
    EXPECT_TRUE(std::equal(std::begin(out), std::end(out), std::begin(expect)));
    bitmap_delete(bitmap);
    EXPECT_EQ(bitmap_create(dib.data(), 20, 0, nullptr), nullptr);
}

TEST(HeadlessScreen, CopiesEachRowToItsOwnPitchOffset) {
    HeadlessOptions options;
    options.pitch_pixels = 7;
    headless_configure(options);
    ASSERT_TRUE(screen_open("dib", 5, 3));
    uint32_t store[15];
    for (uint32_t i = 0; i < 15; ++i) store[i] = 0x100 + i;
    ASSERT_TRUE(screen_present(store, 5));
    int w = 0, h = 0, pitch = 0;
    const uint32_t* surface = headless_surface(&w, &h, &pitch);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(pitch, 7);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(surface[y * 7 + x], 0x100u + uint32_t(y * 5 + x));
        // The two words beyond each row keep what the surface held.
        EXPECT_EQ(surface[y * 7 + 5], 0xDEADBEEFu);
        EXPECT_EQ(surface[y * 7 + 6], 0xDEADBEEFu);
    }
    screen_close();
    EXPECT_FALSE(screen_present(store, 5));
}

TEST(HeadlessScreen, OpenFailsWhenTheModeIsRefused) {
    HeadlessOptions options;
    options.refuse_open = true;
    headless_configure(options);
    EXPECT_FALSE(screen_open("dib", 800, 600));
    EXPECT_FALSE(headless_screen_is_open());
}

TEST(HeadlessScreen, PumpStopsAtTheChosenPumpOrTime) {
    const struct {
        int escape_at, quit_at;
        double stop_seconds;
        int sleeps_ms_between;
        int expect_true_pumps;
    } cases[] = {
        {0, -1, -1, 0, 0}, {3, -1, -1, 0, 3}, {-1, 2, -1, 0, 2}, {-1, -1, 0.05, 17, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.escape_at << " " << c.quit_at << " " << c.stop_seconds);
        HeadlessOptions options;
        options.escape_at_pump = c.escape_at;
        options.quit_at_pump = c.quit_at;
        options.stop_seconds = c.stop_seconds;
        headless_configure(options);
        int passed = 0;
        while (passed < 100 && screen_pump()) {
            ++passed;
            clock_sleep_ms(c.sleeps_ms_between);
        }
        EXPECT_EQ(passed, c.expect_true_pumps);
    }
}

TEST(HeadlessClock, OnlySleepsAdvanceIt) {
    headless_configure(HeadlessOptions{});
    const int64_t t0 = clock_counter();
    EXPECT_EQ(clock_counter(), t0);
    clock_sleep_ms(17);
    EXPECT_EQ(clock_counter() - t0, clock_frequency() * 17 / 1000);
    EXPECT_DOUBLE_EQ(headless_seconds(), 0.017);
}

TEST(HeadlessScreen, WritesShotsAsPngWhenTheirTimeHasCome) {
    const std::filesystem::path dir = private_temp_path("headless_shots");
    std::filesystem::create_directories(dir);
    HeadlessOptions options;
    options.out_dir = dir.string();
    options.shot_seconds = {0.010, 0.030};
    headless_configure(options);
    ASSERT_TRUE(screen_open("dib", 4, 2));
    const uint32_t store[8] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0, 0x123456, 0x654321, 0x010203};
    screen_present(store, 4);  // t = 0: nothing due
    EXPECT_TRUE(headless_shots().empty());
    clock_sleep_ms(20);
    screen_present(store, 4);  // t = 0.020: the first shot
    ASSERT_EQ(headless_shots().size(), 1u);
    const std::vector<uint8_t> bytes = read_file(headless_shots()[0]);
    ASSERT_GT(bytes.size(), 33u);
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(signature, signature + 8, bytes.begin()));
    // IHDR: width 4, height 2, 8 bits, colour type 2 (RGB).
    EXPECT_EQ(bytes[19], 4);
    EXPECT_EQ(bytes[23], 2);
    EXPECT_EQ(bytes[24], 8);
    EXPECT_EQ(bytes[25], 2);
    clock_sleep_ms(20);
    screen_present(store, 4);
    EXPECT_EQ(headless_shots().size(), 2u);
    screen_close();
    std::filesystem::remove_all(dir);
}

}  // namespace
