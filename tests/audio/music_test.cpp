// music_start and music_stop over the real engine and a fake ring. The
// engine is made once per process, so the whole life of the music is one
// test that walks through it in order.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "audio/music.h"
#include "audio/sound_stream.h"
#include "player/player.h"
#include "tests/support.h"
#include "tests/audio/fake_ring.h"
#include "tools/fcwrite/fcwrite.h"

namespace {

// A module of one voice holding a square wave, so that every tick sounds.
std::vector<uint8_t> tone_module() {
    const char* source =
        "wave 0 square 32\n"
        "freq 0 sample w0 0 end\n"
        "instr 0 speed 1 freq 0\n"
        "vol 0 64 end\n"
        "pattern 0\n"
        "A-2 0\n"
        "rest 31\n"
        "step 0 0 0 0 speed 6\n";
    std::vector<uint8_t> module;
    std::string error;
    EXPECT_EQ(fc_write_module(source, ".", &module, &error), 0) << error;
    return module;
}

bool all_bytes(const std::vector<uint8_t>& bytes, uint8_t value) {
    for (uint8_t b : bytes) {
        if (b != value) return false;
    }
    return true;
}

// Whether a second engine can be made: false while music_start's exists.
bool engine_exists() {
    PlayerEngine* other = standard_engine();
    if (other) player_shutdown(other);
    return other == nullptr;
}

TEST(Music, StartsOnceStreamsAndStopsInOrder) {
    fake_ring_reset();
    std::vector<uint8_t> region(4096, 0x55);

    // Before any engine exists a refill is silence, not what the ring held.
    render_callback(region.data(), uint32_t(region.size()));
    EXPECT_TRUE(all_bytes(region, 0));

    EXPECT_EQ(music_start(nullptr, 100, 1), MUSIC_ERR_NO_DATA);
    EXPECT_TRUE(engine_exists()) << "the engine is made before the data is looked at";

    // An engine with nothing to play renders nothing: still silence.
    region.assign(region.size(), 0x55);
    render_callback(region.data(), uint32_t(region.size()));
    EXPECT_TRUE(all_bytes(region, 0));

    const uint8_t junk[64] = {'n', 'o', 't', ' ', 'm', 'u', 's', 'i', 'c'};
    EXPECT_EQ(music_start(junk, sizeof junk, 1), MUSIC_ERR_LOAD);
    EXPECT_EQ(music_start(junk, 0xFFFFFFFFu, 1), MUSIC_ERR_LOAD);
    EXPECT_EQ(fake_ring.devices_created, 0);

    const std::vector<uint8_t> module = tone_module();
    fake_ring.refuse_device = true;
    EXPECT_EQ(music_start(module.data(), uint32_t(module.size()), 1), MUSIC_ERR_SOUND);
    EXPECT_EQ(fake_ring.opens, 0);
    fake_ring.refuse_device = false;
    fake_ring.refuse_open = true;
    EXPECT_EQ(music_start(module.data(), uint32_t(module.size()), 1), MUSIC_ERR_SOUND);
    EXPECT_EQ(fake_ring.threads_started, 0);
    // A load that once succeeded stays: junk now still starts the music.
    fake_ring.refuse_open = false;
    fake_ring.real_threads = true;
    // The ring is copied on the streaming thread between two refills: the
    // thread goes on writing it while this one looks.
    static std::vector<uint8_t> ring_copy;
    static std::atomic<bool> ring_copied{false};
    fake_ring.on_sleep = [](int) {
        if (fake_ring.sleeps == 4) {
            ring_copy = fake_ring.memory;
            ring_copied = true;
        }
    };
    ASSERT_EQ(music_start(junk, sizeof junk, 1), 0);
    EXPECT_EQ(sound_stream.callback, render_callback);
    EXPECT_EQ(fake_ring.threads_started, 1);

    while (!ring_copied) {
    }
    // The first refill rendered the whole ring; the tone is in it.
    size_t silent_frames = 0;
    for (size_t i = 0; i < ring_copy.size(); i += 4) {
        uint32_t frame;
        std::memcpy(&frame, ring_copy.data() + i, 4);
        silent_frames += frame == 0;
    }
    EXPECT_LT(silent_frames, ring_copy.size() / 4 / 10);

    music_stop();
    EXPECT_FALSE(sound_stream.running);
    EXPECT_EQ(fake_ring.threads_closed, 1);
    EXPECT_EQ(fake_ring.closes, 1);
    EXPECT_FALSE(engine_exists()) << "music_stop released the engine";

    // Any refill after the stop is silence.
    region.assign(region.size(), 0x55);
    render_callback(region.data(), uint32_t(region.size()));
    EXPECT_TRUE(all_bytes(region, 0));
}

}  // namespace
