// The intro itself on the headless host, built for ThreadSanitizer by make
// test-thread: run_intro starts the music, the scene loop composes and
// presents frames on the main thread while the streaming thread renders, and
// Escape stops the music through the display's close. The sanitizer must find
// nothing. A program of its own: the engine is made once per process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "intro/scene.h"
#include "platform/headless.h"
#include "platform/headless_sound.h"
#include "player/player.h"
#include "tests/audio/headless_stream.h"
#include "tests/support.h"

namespace {

TEST(StreamThreadIntro, SceneLoopAndStreamRunSideBySideUntilEscape) {
    HeadlessOptions options;
    options.stop_seconds = 2.0;
    const std::string wav_path = headless_stream_setup("stream_thread_intro.wav", options);

    ASSERT_EQ(run_intro(), 0);

    EXPECT_GT(headless_present_count(), 60) << "the scene loop ran no full second";
    const std::vector<uint32_t> played = headless_recorded_frames(wav_path);
    EXPECT_EQ(uint64_t(played.size()), headless_sound_frames_played());
    EXPECT_GE(played.size(), size_t(44100)) << "the stream played less than a second";
    EXPECT_GT(loud_frames(played.data(), played.size()), played.size() / 10)
        << "the stream played mostly silence";

    PlayerEngine* again = standard_engine();
    EXPECT_NE(again, nullptr) << "the intro left its engine behind";
    if (again) {
        player_shutdown(again);
    }
    std::remove(wav_path.c_str());
}

}  // namespace
