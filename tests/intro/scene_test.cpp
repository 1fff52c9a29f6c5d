// The scene loop on the headless host: start-up order and failures, the
// background motion, the doubling into the display store, and whole frames
// at known times compared with their expected composition.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "audio/music.h"
#include "intro/display.h"
#include "intro/scene.h"
#include "intro/text.h"
#include "platform/embedded_resources.h"
#include "platform/headless.h"
#include "tests/intro/image_fixture.h"
#include "tests/intro/intro_pictures.h"
#include "tests/intro/music_test_double.h"

namespace {

constexpr int STORE_W = 800;
constexpr int STORE_H = 600;

TEST(SceneBackground, OffsetsFollowTheAngleInSinglePrecision) {
    const struct {
        float angle;
        int bx, by;
    } cases[] = {
        {0.0f, 640, 50},
        {SCENE_ANGLE_STEP, 639, 56},              // cos 0.99985 * 640, sin 0.0349 * 192 + 50
        {float(M_PI / 4), 452, 242},              // sin(2a) = 1: the lowest row
        {float(3 * M_PI / 4), -452, -142},        // sin(2a) = -1: the highest row
        {float(M_PI), -640, 50},                  // 2a just above 2 pi: 50.00003
        {float(M_PI / 2), 0, 49},                 // 2a just above pi: 49.99998 truncates to 49
    };
    for (const auto& c : cases) {
        int bx = 0, by = 0;
        scene_background_offsets(c.angle, &bx, &by);
        EXPECT_EQ(bx, c.bx) << c.angle;
        EXPECT_EQ(by, c.by) << c.angle;
    }
    // Over the 360 frames of one cycle the offsets stay in their ranges.
    float angle = 0;
    for (int i = 0; i < 720; ++i) {
        angle = float(double(angle) + SCENE_ANGLE_STEP);
        int bx = 0, by = 0;
        scene_background_offsets(angle, &bx, &by);
        ASSERT_GE(bx, -640);
        ASSERT_LE(bx, 640);
        ASSERT_GE(by, -142);
        ASSERT_LE(by, 242);
    }
}

TEST(SceneDoubling, EachFramePixelFillsATwoByTwoBlockFromColumn70) {
    std::vector<uint32_t> frame(FRAME_PIXELS);
    for (int r = 0; r < FRAME_HEIGHT; ++r)
        for (int c = 0; c < FRAME_WIDTH; ++c) frame[size_t(r * FRAME_WIDTH + c)] = source_pixel(c, r);
    const uint32_t marker = 0x00FEDCBA;
    std::vector<uint32_t> store(size_t(STORE_W) * STORE_H, marker);
    scene_double_frame(frame.data(), store.data(), STORE_W);
    int wrong = 0;
    for (int y = 0; y < STORE_H; ++y) {
        for (int x = 0; x < STORE_W; ++x) {
            const bool covered = x >= 70 && x <= 733 && y <= 567;
            const uint32_t expect = covered ? source_pixel((x - 70) / 2, y / 2) : marker;
            wrong += store[size_t(y * STORE_W + x)] != expect;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(SceneDoubling, ClearingTheMarginsThenDoublingLeavesWhatAWholeClearWould) {
    std::vector<uint32_t> frame(FRAME_PIXELS);
    for (int r = 0; r < FRAME_HEIGHT; ++r)
        for (int c = 0; c < FRAME_WIDTH; ++c) frame[size_t(r * FRAME_WIDTH + c)] = source_pixel(c, r);
    for (const auto& [w, h] : {std::pair{STORE_W, STORE_H}, std::pair{1024, 768}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        std::vector<uint32_t> whole(size_t(w) * size_t(h), 0);
        scene_double_frame(frame.data(), whole.data(), w);
        std::vector<uint32_t> margins(size_t(w) * size_t(h), 0x00FEDCBA);  // last frame's leftovers
        scene_clear_margins(margins.data(), w, h);
        scene_double_frame(frame.data(), margins.data(), w);
        EXPECT_TRUE(margins == whole);
    }
}

// Runs the intro on the headless host until Escape goes down at stop_seconds
// of virtual time, with the intro's own resources.
int run_headless(double stop_seconds, int music_result = 0) {
    music_double_reset(music_result);
    HeadlessOptions options;
    options.stop_seconds = stop_seconds;
    headless_configure(options);
    resource_install(intro_resources, intro_resource_count);
    return run_intro();
}

TEST(RunIntro, AFailedMusicStartEndsWithOneBeforeAnythingIsShown) {
    for (int code : {-4000, -3001, -3002, 7}) {
        EXPECT_EQ(run_headless(1.0, code), 1) << code;
        EXPECT_EQ(music_double.starts, 1);
        EXPECT_EQ(music_double.track, 1);
        EXPECT_FALSE(headless_screen_is_open());
        EXPECT_EQ(headless_present_count(), 0);
        EXPECT_EQ(music_double.stops, 0);
    }
}

TEST(RunIntro, HandsTheSongResourceToTheMusic) {
    const uint8_t song[] = {'F', 'C', '1', '4', 0, 0, 0, 9};
    std::vector<EmbeddedResource> table(intro_resources, intro_resources + intro_resource_count);
    table.erase(std::remove_if(table.begin(), table.end(),
                               [](const EmbeddedResource& r) { return r.type == RESOURCE_SONG; }),
                table.end());
    table.push_back({RESOURCE_SONG, RESOURCE_SONG_NUMBER, song, sizeof song});
    music_double_reset(0);
    HeadlessOptions options;
    options.escape_at_pump = 0;
    headless_configure(options);
    resource_install(table.data(), table.size());
    EXPECT_EQ(run_intro(), 0);
    EXPECT_EQ(music_double.data, song);
    EXPECT_EQ(music_double.size, sizeof song);
    EXPECT_EQ(music_double.track, 1);
}

// A failed start says in one line what failed; once the music plays, a
// display that cannot be opened stops it (nothing plays on into the exit
// handlers) and then releases what the screen set up.
bool screen_open_when_music_stopped = false;

TEST(RunIntro, AFailedDisplaySetUpStopsTheMusicThenTheScreenAndSaysWhy) {
    music_double_reset(0);
    screen_open_when_music_stopped = true;
    music_double.on_stop = [] { screen_open_when_music_stopped = headless_screen_is_open(); };
    HeadlessOptions options;
    options.refuse_open = true;
    headless_configure(options);
    resource_install(intro_resources, intro_resource_count);
    EXPECT_EQ(run_intro(), 1);
    EXPECT_EQ(music_double.starts, 1);
    EXPECT_EQ(music_double.stops, 1);
    EXPECT_FALSE(screen_open_when_music_stopped);
    EXPECT_EQ(headless_present_count(), 0);
    EXPECT_EQ(std::string(display.title), "Remake by talvenor");
    ASSERT_EQ(headless_reports().size(), 1u);
    EXPECT_EQ(headless_reports()[0], "moonsweep: the display could not be opened: the screen refuses the mode");
}

TEST(RunIntro, AFailedMusicStartSaysWhatFailedInOneLine) {
    const struct {
        int code;
        const char* line;
    } cases[] = {
        {MUSIC_ERR_NO_DATA, "moonsweep: the tune is missing from the executable"},
        {MUSIC_ERR_LOAD, "moonsweep: the tune could not be loaded"},
        {7, "moonsweep: the music could not be started"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(run_headless(1.0, c.code), 1);
        ASSERT_EQ(headless_reports().size(), 1u);
        EXPECT_EQ(headless_reports()[0], c.line);
    }
}

TEST(RunIntro, EscapeOrQuitEndsWithZeroAfterStoppingTheMusicFirst) {
    const struct {
        const char* what;
        int escape_at, quit_at;
        int expect_presents;
    } cases[] = {
        {"Escape down at the first pump: no frame loop", 0, -1, 0},
        {"Escape at the fourth pump", 3, -1, 3},
        {"a quit message at the third pump", -1, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        music_double_reset(0);
        screen_open_when_music_stopped = false;
        music_double.on_stop = [] { screen_open_when_music_stopped = headless_screen_is_open(); };
        HeadlessOptions options;
        options.escape_at_pump = c.escape_at;
        options.quit_at_pump = c.quit_at;
        headless_configure(options);
        resource_install(intro_resources, intro_resource_count);
        EXPECT_EQ(run_intro(), 0);
        EXPECT_EQ(headless_present_count(), c.expect_presents);
        EXPECT_EQ(music_double.stops, 1);
        EXPECT_TRUE(screen_open_when_music_stopped);
        EXPECT_FALSE(headless_screen_is_open());
    }
}

TEST(RunIntro, TheFirstPictureIsBlackAndFramesFollowEvery17Milliseconds) {
    // Pump 0 presents the black store at 1 ms; frame k is composed at
    // 17k ms (16.67 ms of pacing in 1 ms sleeps) and shown by pump k.
    HeadlessOptions options;
    music_double_reset(0);
    options.escape_at_pump = 1;
    headless_configure(options);
    resource_install(intro_resources, intro_resource_count);
    ASSERT_EQ(run_intro(), 0);
    int w = 0, h = 0, pitch = 0;
    const uint32_t* surface = headless_surface(&w, &h, &pitch);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(w, STORE_W);
    ASSERT_EQ(h, STORE_H);
    for (int i = 0; i < STORE_W * STORE_H; ++i) ASSERT_EQ(surface[i], 0u) << i;

    EXPECT_EQ(run_headless(0.017 * 10 + 0.008), 0);
    EXPECT_EQ(headless_present_count(), 11);
}

uint32_t shaded(uint32_t v, double factor) {
    const auto ch = [&](int shift) { return uint32_t(double((v >> shift) & 0xFF) * factor) << shift; };
    return ch(16) | ch(8) | ch(0);
}

class SceneFrame : public testing::Test {
protected:
    // Runs to frame number frame (composed at 17 * frame ms) and keeps the
    // picture it shows, undoubled, with the background offsets of that frame.
    void run_to_frame(int frame) {
        ASSERT_EQ(run_headless(0.017 * frame + 0.008), 0);
        ASSERT_EQ(headless_present_count(), frame + 1);
        int w = 0, h = 0, pitch = 0;
        surface = headless_surface(&w, &h, &pitch);
        ASSERT_NE(surface, nullptr);
        float angle = 0;
        for (int i = 0; i < frame; ++i) angle = float(double(angle) + SCENE_ANGLE_STEP);
        scene_background_offsets(angle, &bx, &by);
    }
    uint32_t shown(int c, int r) const { return surface[(2 * r) * STORE_W + 70 + 2 * c]; }
    uint32_t background_at(int c, int r) const {
        const int x0 = ((bx % 320) + 320) % 320, y0 = ((by % 192) + 192) % 192;
        return pictures.background.pixels[((y0 + r) % 192) * 320 + (x0 + c) % 320];
    }
    // What the band would show with line fully visible: each glyph's cell
    // at its column, black elsewhere (the logo is black there).
    std::vector<uint32_t> band_of(const char* line) const {
        std::vector<uint32_t> band(size_t(15) * FRAME_WIDTH, 0);
        const int length = int(std::strlen(line));
        const int x = (FRAME_WIDTH - 8 * length) / 2;
        for (int r = 0; r < 15; ++r) {
            for (int c = x; c < x + 8 * length; ++c) {
                const int cell = int(std::strchr(font_charset, line[(c - x) / 8]) - font_charset);
                band[size_t(r * FRAME_WIDTH + c)] =
                    pictures.font.pixels[r * pictures.font.row_pixels + cell * 8 + (c - x) % 8];
            }
        }
        return band;
    }
    bool band_shows(const char* line) const {
        const std::vector<uint32_t> band = band_of(line);
        for (int r = 0; r < 15; ++r)
            for (int c = 0; c < FRAME_WIDTH; ++c)
                if (shown(c, 178 + r) != band[size_t(r * FRAME_WIDTH + c)]) return false;
        return true;
    }
    // The share of line's lit pixels that the band still shows; -1 when the
    // band shows anything but line's pixels or black.
    double lit_share(const char* line) const {
        const std::vector<uint32_t> band = band_of(line);
        int lit = 0, kept = 0;
        for (int r = 0; r < 15; ++r) {
            for (int c = 0; c < FRAME_WIDTH; ++c) {
                const uint32_t expect = band[size_t(r * FRAME_WIDTH + c)];
                const uint32_t v = shown(c, 178 + r);
                if (v != 0 && v != expect) return -1;
                lit += expect != 0;
                kept += v != 0;
            }
        }
        return lit ? double(kept) / lit : -1;
    }
    IntroPictures pictures;
    const uint32_t* surface = nullptr;
    int bx = 0, by = 0;
};

TEST_F(SceneFrame, ShowsLandscapeLogoShadingAndTextWhereTheyBelong) {
    run_to_frame(60);  // 1.02 s: the first line fully visible
    ASSERT_EQ(pictures.logo.width, 332);
    ASSERT_EQ(pictures.logo.height, 138);
    int wrong = 0;
    for (int r = 0; r < FRAME_HEIGHT; ++r) {
        for (int c = 0; c < FRAME_WIDTH; ++c) {
            uint32_t expect = 0;
            if (r >= 73 && r <= 210) {
                if (r >= 178 && r <= 192) continue;  // the text band, checked below
                expect = pictures.logo.pixels[(r - 73) * 332 + c];
            } else {
                const double factors[] = {1.00, 0.85, 0.70, 0.55, 0.40, 0.55, 0.70, 0.85};
                const int band = r >= 69 && r <= 72 ? r - 69 : r >= 211 && r <= 214 ? r - 211 + 4 : -1;
                expect = band >= 0 ? shaded(background_at(c, r), factors[band]) : background_at(c, r);
            }
            wrong += shown(c, r) != expect;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(band_shows(page_texts[0]));
    // Black margins: 70 columns on the left, 66 on the right, 32 rows below.
    int lit_margin = 0;
    for (int y = 0; y < STORE_H; ++y)
        for (int x = 0; x < STORE_W; ++x)
            if (x < 70 || x > 733 || y > 567) lit_margin += surface[y * STORE_W + x] != 0;
    EXPECT_EQ(lit_margin, 0);
    // Each frame pixel is a 2 x 2 block.
    for (int r = 0; r < FRAME_HEIGHT; r += 7)
        for (int c = 0; c < FRAME_WIDTH; c += 5) {
            const uint32_t* p = surface + (2 * r) * STORE_W + 70 + 2 * c;
            ASSERT_TRUE(p[0] == p[1] && p[0] == p[STORE_W] && p[0] == p[STORE_W + 1]) << c << "," << r;
        }
}

TEST_F(SceneFrame, LinesFadeInAndOutAndChangeAfterFourPointOneSeconds) {
    const struct {
        const char* what;
        int frame;  // composed at 17 * frame ms of the page clock
        int line;   // page whose line the band holds
        double min_share, max_share;  // of its lit pixels still shown
    } cases[] = {
        {"fade-in at 17 ms: 1/8 shown", 1, 0, 0.05, 0.22},
        {"fade-in at 204 ms: 7/8 shown", 12, 0, 0.78, 0.95},
        {"fully visible at 221 ms", 13, 0, 1, 1},
        {"fully visible at 3.74 s", 220, 0, 1, 1},
        {"fade-out at 3.791 s: 7/8 shown", 223, 0, 0.78, 0.95},
        {"fade-out at 3.978 s: 1/8 shown", 234, 0, 0.05, 0.22},
        {"all black from 4.0 s", 236, 0, 0, 0},
        {"still black in the frame that passes 4.1 s", 242, 0, 0, 0},
        {"the next line fades in", 243, 1, 0.05, 0.22},
        {"the next line fully visible", 260, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run_to_frame(c.frame);
        const double share = lit_share(page_texts[c.line]);
        EXPECT_GE(share, c.min_share);
        EXPECT_LE(share, c.max_share);
        if (c.min_share == 1) {
            EXPECT_TRUE(band_shows(page_texts[c.line]));
        }
    }
}

TEST_F(SceneFrame, AfterTheLastLineTheFirstComesAgain) {
    // 63 pages of 242 frames each: after page 62 (shown from frame
    // 62 * 242 + 1) comes page 0 again.
    run_to_frame(63 * 242 + 20);
    EXPECT_TRUE(band_shows(page_texts[0]));
}

}  // namespace
