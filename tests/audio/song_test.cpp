// The intro's tune: the committed module is what its source builds, and
// rendered through the engine it is music of more than a minute that never
// falls silent, stays clear of clipping and starts over on its first bar.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "player/player.h"
#include "tests/support.h"
#include "tools/fcwrite/fcwrite.h"

namespace {

const std::string assets = std::string(MOONSWEEP_SOURCE_DIR) + "/assets/";


// The engine's default Amiga output stage plays at half Paula's level (it
// keeps the headroom a level swinging around zero needs); the levels below
// are Paula's.
constexpr double OUTPUT_LEVEL = 0.5;

constexpr int TICK_FRAMES = 882;          // one 50 Hz replay tick
constexpr int SONG_TICKS = 20 * 32 * 6;   // twenty steps of 32 rows at speed 6

// Frames of track 1 from the start, left and right interleaved.
std::vector<int16_t> render(const std::vector<uint8_t>& module, int frames) {
    PlayerEngine* engine = standard_engine();
    std::vector<int16_t> out(size_t(frames) * 2);
    if (!engine) return {};
    if (player_load_memory(module.data(), int32_t(module.size())) == 0 &&
        player_play_track(engine, 1, 1) == 0) {
        player_render(reinterpret_cast<uint32_t*>(out.data()), frames);
    } else {
        out.clear();
    }
    player_shutdown(engine);
    return out;
}

double rms(const std::vector<int16_t>& pcm, size_t first_frame, size_t frames, int channel) {
    double sum = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double v = pcm[(first_frame + i) * 2 + size_t(channel)];
        sum += v * v;
    }
    return std::sqrt(sum / double(frames));
}

// Mean distance between the left channel at a and at b, over frames.
double distance(const std::vector<int16_t>& pcm, size_t a, size_t b, size_t frames) {
    double sum = 0;
    for (size_t i = 0; i < frames; ++i) {
        sum += std::abs(pcm[(a + i) * 2] - pcm[(b + i) * 2]);
    }
    return sum / double(frames);
}

TEST(Song, CommittedModuleIsWhatItsSourceBuilds) {
    const std::vector<uint8_t> source = read_file(assets + "song.fcs");
    const std::vector<uint8_t> committed = read_file(assets + "song.fc14");
    ASSERT_FALSE(source.empty());
    ASSERT_FALSE(committed.empty());
    std::vector<uint8_t> built;
    std::string error;
    ASSERT_EQ(fc_write_module(std::string(source.begin(), source.end()), assets, &built, &error), 0)
        << error;
    EXPECT_EQ(built, committed) << "rebuild assets/song.fc14 with fcwrite";
}

TEST(Song, PlaysAMinuteAndMoreWithoutSilenceAndLoopsToItsStart) {
    const std::vector<uint8_t> module = read_file(assets + "song.fc14");
    ASSERT_FALSE(module.empty());
    const int loop_frames = SONG_TICKS * TICK_FRAMES;
    ASSERT_GT(loop_frames, 60 * 44100);
    const std::vector<int16_t> pcm = render(module, loop_frames + 10 * 44100);
    ASSERT_FALSE(pcm.empty()) << "the engine did not play the song";

    // Every quarter second after the first row has sound on both sides.
    const size_t quarter = 44100 / 4;
    for (size_t at = quarter; at + quarter <= pcm.size() / 2; at += quarter) {
        SCOPED_TRACE(testing::Message() << "at " << double(at) / 44100 << " s");
        EXPECT_GT(rms(pcm, at, quarter, 0), 1000 * OUTPUT_LEVEL);
        EXPECT_GT(rms(pcm, at, quarter, 1), 1000 * OUTPUT_LEVEL);
    }
    int peak = 0;
    for (int16_t v : pcm) peak = std::max(peak, std::abs(int(v)));
    EXPECT_LT(peak, 32767) << "the mix clips";
    EXPECT_GT(peak, 16000 * OUTPUT_LEVEL) << "the mix is quiet";

    // After the last step the sequence starts over: the bar after the loop
    // point sounds like the first bar, and not like it a tick earlier or later.
    const size_t bar = 16 * 6 * TICK_FRAMES;
    const double at_loop = distance(pcm, 0, size_t(loop_frames), bar);
    const double a_tick_off = std::min(distance(pcm, 0, size_t(loop_frames - TICK_FRAMES), bar),
                                       distance(pcm, 0, size_t(loop_frames + TICK_FRAMES), bar));
    EXPECT_LT(at_loop * 2, a_tick_off);
}

}  // namespace
