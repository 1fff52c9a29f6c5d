// The intro's two threads on the headless host, built for ThreadSanitizer by
// make test-thread. The main thread starts the music and runs frames paced on
// the clock, watching the play position, while the streaming thread keeps the
// ring filled from the engine. Then it ends the stream, drives the engine
// itself, starts the stream again, and at last stops the music while the
// thread is still refilling. The threads share nothing but the hand-over
// flags (and the headless clocks, which are atomic), so the sanitizer has
// nothing to report; with TSAN_OPTIONS=halt_on_error=1 a report ends the
// program and fails the test. Without the sanitizer it is an ordinary test
// of the same hand-overs.
//
// The engine is made once per process: the whole life of the music is one
// test that walks through it in order.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "audio/music.h"
#include "audio/sound_stream.h"
#include "intro/scene.h"
#include "platform/platform.h"
#include "player/player.h"
#include "tests/audio/headless_stream.h"
#include "tests/support.h"

namespace {

constexpr int FRAME_MS = 16;  // the scene loop's pace, at most 60 frames a second
constexpr int SCREEN_WIDTH = 64;
constexpr int SCREEN_HEIGHT = 48;
// How long a stream may take to play what a round asks for, in real time,
// before the test calls it stalled (the sanitizer slows rendering down).
constexpr auto STALL_LIMIT = std::chrono::seconds(60);

// The main thread's side of one frame of the scene loop: wait out the frame
// on the clock a millisecond at a time, compose, present, pump.
void scene_frame(std::vector<uint32_t>& store, uint32_t shade) {
    const int64_t start = clock_counter();
    const int64_t frame_counts = clock_frequency() * FRAME_MS / 1000;
    while (clock_counter() - start < frame_counts) {
        clock_sleep_ms(1);
    }
    for (size_t i = 0; i < store.size(); ++i) {
        store[i] = shade + uint32_t(i);
    }
    screen_present(store.data(), SCREEN_WIDTH);
    screen_pump();
    // The virtual clock costs no time; a real frame does. The streaming
    // thread gets the processor in between, as it does under the intro.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Runs frames until the device has played at least frames frames since the
// ring was opened. The number of frames run; 0 when the stream stalled.
int play_until(uint64_t frames, std::vector<uint32_t>& store) {
    const auto deadline = std::chrono::steady_clock::now() + STALL_LIMIT;
    int run = 0;
    while (headless_sound_frames_played() < frames) {
        if (std::chrono::steady_clock::now() > deadline) {
            return 0;
        }
        scene_frame(store, uint32_t(run));
        ++run;
    }
    return run;
}

TEST(StreamThread, StartStreamHandBackRestartAndStopUnderTheSceneLoop) {
    const std::string wav_path = headless_stream_setup("stream_thread.wav", HeadlessOptions{});
    const ResourceData song = resource_load(RESOURCE_SONG, RESOURCE_SONG_NUMBER);
    ASSERT_NE(song.data, nullptr) << "the intro carries no song resource";
    ASSERT_TRUE(screen_open("stream", SCREEN_WIDTH, SCREEN_HEIGHT));
    std::vector<uint32_t> store(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT);

    constexpr uint64_t HALF_SECOND = STREAM_RATE / 2;
    ASSERT_EQ(music_start(song.data, uint32_t(song.bytes), 1), 0);
    EXPECT_TRUE(sound_stream.running.load());

    constexpr int ROUNDS = 4;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_GT(play_until(HALF_SECOND, store), 0) << "the stream stalled";

        // The thread ends and hands the engine back: it plays no more, and
        // the main thread may drive the engine until the stream starts again.
        stream_close();
        EXPECT_FALSE(sound_stream.running.load());
        EXPECT_EQ(sound_stream.thread, nullptr);
        const uint64_t played = headless_sound_frames_played();
        for (int frame = 0; frame < 5; ++frame) {
            scene_frame(store, 0);
        }
        EXPECT_EQ(headless_sound_frames_played(), played) << "a refill ran after the stream was closed";
        std::vector<uint32_t> frames(1323);
        EXPECT_NE(player_render(frames.data(), int32_t(frames.size())), -1);
        EXPECT_GT(loud_frames(frames.data(), frames.size()), frames.size() / 10)
            << "the engine the thread handed back has gone silent";

        ASSERT_TRUE(stream_open());
    }

    // A stop that lands while the first refill renders the whole ring.
    stream_close();
    EXPECT_FALSE(sound_stream.running.load());
    ASSERT_TRUE(stream_open());

    // The music stops while the thread is refilling: silence first, then the
    // thread ends, then the engine is released.
    EXPECT_GT(play_until(HALF_SECOND, store), 0) << "the stream stalled";
    music_stop();
    EXPECT_FALSE(sound_stream.running.load());
    EXPECT_EQ(sound_stream.thread, nullptr);
    PlayerEngine* again = standard_engine();
    EXPECT_NE(again, nullptr) << "music_stop left the engine behind";
    if (again) {
        player_shutdown(again);
    }
    screen_close();

    // The last stream's recording: the music, as the device played it.
    const std::vector<uint32_t> played = headless_recorded_frames(wav_path);
    EXPECT_GE(played.size(), HALF_SECOND);
    EXPECT_GT(loud_frames(played.data(), played.size()), played.size() / 10)
        << "the stream played mostly silence";
    std::remove(wav_path.c_str());
}

}  // namespace
