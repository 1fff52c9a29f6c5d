// Display and Stopwatch on the headless host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "intro/display.h"
#include "intro/stopwatch.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "tests/intro/music_test_double.h"

namespace {

TEST(Display, SetupKeepsATitleOfAtMost99CharactersAndABlackStore) {
    const struct {
        std::string title;
        std::string kept;
    } cases[] = {
        {"Remake by talvenor", "Remake by talvenor"},
        {std::string(99, 'x'), std::string(99, 'x')},
        {std::string(150, 'y'), std::string(99, 'y')},
        {"", ""},
    };
    for (const auto& c : cases) {
        headless_configure(HeadlessOptions{});
        Display d;
        ASSERT_TRUE(d.setup(c.title.c_str(), 64, 48));
        EXPECT_EQ(std::string(d.title), c.kept);
        EXPECT_EQ(d.width, 64);
        EXPECT_EQ(d.height, 48);
        for (int i = 0; i < 64 * 48; ++i) ASSERT_EQ(d.pixels[i], 0u);
        screen_close();
    }
}

TEST(Display, PumpPresentsSleepsAndReportsStopWithoutPresenting) {
    HeadlessOptions options;
    options.escape_at_pump = 2;
    headless_configure(options);
    Display d;
    ASSERT_TRUE(d.setup("t", 8, 2));
    for (int i = 0; i < 16; ++i) d.pixels[i] = 0x10u + uint32_t(i);
    EXPECT_TRUE(d.pump());
    EXPECT_EQ(headless_present_count(), 1);
    EXPECT_DOUBLE_EQ(headless_seconds(), 0.001);  // 1 ms after the present
    int w = 0, h = 0, pitch = 0;
    const uint32_t* surface = headless_surface(&w, &h, &pitch);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface[15], 0x1Fu);
    d.clear();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(d.pixels[i], 0u);
    EXPECT_TRUE(d.pump());
    EXPECT_EQ(surface[15], 0u);
    EXPECT_FALSE(d.pump());  // Escape: no present, no sleep
    EXPECT_EQ(headless_present_count(), 2);
    EXPECT_DOUBLE_EQ(headless_seconds(), 0.002);

    music_double_reset(0);
    d.close();
    EXPECT_EQ(music_double.stops, 1);
    EXPECT_FALSE(headless_screen_is_open());
}

TEST(Display, SetupFailsWhenTheScreenCannotBeTakenOver) {
    HeadlessOptions options;
    options.refuse_open = true;
    headless_configure(options);
    Display d;
    EXPECT_FALSE(d.setup("t", 800, 600));
    EXPECT_NE(d.pixels, nullptr);  // the store stays until the destructor
    Display empty;
    EXPECT_FALSE(empty.setup("t", 0, 600));
}

TEST(Stopwatch, CountsSecondsSinceTheLastRestart) {
    headless_configure(HeadlessOptions{});
    clock_sleep_ms(500);
    Stopwatch watch;
    EXPECT_EQ(watch.elapsed(), 0.0f);
    clock_sleep_ms(250);
    EXPECT_EQ(watch.elapsed(), 0.25f);
    clock_sleep_ms(4100);
    EXPECT_EQ(watch.elapsed(), float(4.35));  // reading does not restart
    watch.restart();
    clock_sleep_ms(17);
    EXPECT_EQ(watch.elapsed(), float(0.017));
}

}  // namespace
