// The intro on the headless host: the WAV of what its sound ring played is
// sample for sample what the engine renders for the same module directly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "intro/scene.h"
#include "platform/embedded_resources.h"
#include "platform/headless.h"
#include "platform/headless_sound.h"
#include "platform/platform.h"
#include "player/player.h"
#include "tests/support.h"

namespace {

uint32_t le(const uint8_t* at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | at[i];
    return v;
}


TEST(HeadlessIntroSound, WavIsWhatTheEngineRendersForTheSong) {
    const std::string wav_path = private_temp_path("headless_intro_sound.wav").string();
    std::remove(wav_path.c_str());
    HeadlessOptions options;
    options.stop_seconds = 3.0;
    headless_configure(options);
    HeadlessSoundOptions sound_options;
    sound_options.wav_path = wav_path;
    headless_sound_configure(sound_options);
    resource_install(intro_resources, intro_resource_count);
    const ResourceData song = resource_load(RESOURCE_SONG, RESOURCE_SONG_NUMBER);
    ASSERT_NE(song.data, nullptr) << "the intro carries no song resource";

    ASSERT_EQ(run_intro(), 0);

    const std::vector<uint8_t> wav = read_file(wav_path);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    EXPECT_EQ(le(wav.data() + 4, 4), wav.size() - 8);
    EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(le(wav.data() + 20, 2), 1u);       // PCM
    EXPECT_EQ(le(wav.data() + 22, 2), 2u);       // stereo
    EXPECT_EQ(le(wav.data() + 24, 4), 44100u);
    EXPECT_EQ(le(wav.data() + 28, 4), 176400u);
    EXPECT_EQ(le(wav.data() + 32, 2), 4u);
    EXPECT_EQ(le(wav.data() + 34, 2), 16u);
    EXPECT_EQ(std::memcmp(wav.data() + 36, "data", 4), 0);
    const uint32_t data_bytes = le(wav.data() + 40, 4);
    ASSERT_EQ(data_bytes, wav.size() - 44);
    const uint32_t frames = data_bytes / 4;
    EXPECT_EQ(uint64_t(frames), headless_sound_frames_played());
    // The sound covers the intro's three seconds, give or take one refill.
    EXPECT_GE(frames, 44100u * 3 - 2 * 1323);
    EXPECT_LE(frames, 44100u * 3 + 2 * 1323);

    // The same module, track 1, rendered straight from a fresh engine.
    PlayerEngine* engine = standard_engine();
    ASSERT_NE(engine, nullptr) << "the intro left its engine behind";
    ASSERT_EQ(player_load_memory(song.data, int32_t(song.bytes)), 0);
    ASSERT_EQ(player_play_track(engine, 1, 1), 0);
    std::vector<uint32_t> direct(frames);
    ASSERT_EQ(player_render(direct.data(), int32_t(frames)), PLAYER_RENDER_STARTED);
    player_shutdown(engine);

    std::vector<uint32_t> played(frames);
    std::memcpy(played.data(), wav.data() + 44, size_t(frames) * 4);
    size_t first_difference = frames;
    for (size_t i = 0; i < frames; ++i) {
        if (played[i] != direct[i]) {
            first_difference = i;
            break;
        }
    }
    EXPECT_EQ(first_difference, size_t(frames)) << "first differing frame";
    size_t loud = 0;
    for (uint32_t f : played) {
        const int left = int16_t(f & 0xFFFF);
        loud += left > 1000 || left < -1000;
    }
    EXPECT_GT(loud, size_t(frames) / 10) << "the song is mostly silent";
    std::remove(wav_path.c_str());
}

}  // namespace

namespace {

TEST(HeadlessIntroSound, NoSoundDeviceEndsTheIntroWithCode1BeforeTheScreenOpens) {
    headless_configure(HeadlessOptions{});
    HeadlessSoundOptions sound_options;
    sound_options.refuse_device = true;
    headless_sound_configure(sound_options);
    resource_install(intro_resources, intro_resource_count);
    EXPECT_EQ(run_intro(), 1);
    EXPECT_EQ(headless_present_count(), 0);
    EXPECT_FALSE(headless_screen_is_open());
    EXPECT_EQ(headless_sound_frames_played(), 0u);
}

}  // namespace
