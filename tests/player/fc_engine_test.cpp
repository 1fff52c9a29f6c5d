// Future Composer modules end to end: loaded, set up and rendered by the
// engine, the fc13_14 routine driving Paula, measured in the output PCM.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "player/player.h"
#include "tests/support.h"
#include "tools/fcwrite/fcwrite.h"

namespace {

struct Side { int crossings = 0; int nonzero = 0; };

// A fresh engine renders count frames of module: the first tick's 882 frames
// in one call, the rest in a second. Returns the two results.
std::pair<int, int> render(const void* module, size_t size, std::vector<uint32_t>* frames) {
    PlayerEngine* engine = standard_engine();
    if (!engine) return {-1, -1};
    std::pair<int, int> result{-1, -1};
    if (player_load_memory(module, int32_t(size)) == 0) {
        result.first = player_render(frames->data(), 882);
        result.second = player_render(frames->data() + 882, int32_t(frames->size()) - 882);
    }
    player_shutdown(engine);
    return result;
}

TEST(FcEngine, RenderedVoiceHasThePitchAndSideTheModuleAsksFor) {
    const struct {
        const char* name;
        const char* source;
        bool right;           // voices 1 and 3 play on the right
        double cycle_bytes;   // one waveform cycle
    } cases[] = {
        {"fc14 sample on voice 0",
         "sample 0 square 64 loop 0 64\nfreq 0 sample s0 0\ninstr 0 speed 1 freq 0\nvol 0 64\n"
         "pattern 0\nC-3 0\nrest 31\npattern 1\nrest 32\nstep 0 1 1 1 speed 6\n",
         false, 64},
        {"fc14 waveform on voice 1",
         "wave 5 saw 32\nfreq 0 sample w5 0\ninstr 0 speed 1 freq 0\nvol 0 64\n"
         "pattern 0\nC-3 0\nrest 31\npattern 1\nrest 32\nstep 1 0 1 1 speed 6\n",
         true, 32},
        {"smod built-in wave 44 (8 words) on voice 2",
         "layout smod\nfreq 0 sample 54 0\ninstr 0 speed 1 freq 0\nvol 0 64\n"
         "pattern 0\nC-3 0\nrest 31\npattern 1\nrest 32\nstep 1 1 0 1 speed 6\n",
         false, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> module;
        std::string error;
        ASSERT_EQ(fc_write_module(c.source, ".", &module, &error), 0) << error;
        std::vector<uint32_t> frames(44100);
        const auto [first, rest] = render(module.data(), module.size(), &frames);
        ASSERT_GE(first, 0);
        EXPECT_EQ(first & PLAYER_RENDER_STARTED, PLAYER_RENDER_STARTED);
        ASSERT_GE(rest, 0);

        // At speed 6 the first row plays in tick 6: five ticks of silence first.
        constexpr size_t kSilentFrames = 5 * 882;
        Side left, right;
        int16_t last_l = 0, last_r = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            const uint32_t f = frames[i];
            if (i < kSilentFrames) {
                EXPECT_EQ(f, 0u);
                continue;
            }
            const int16_t l = int16_t(f & 0xFFFF), r = int16_t(f >> 16);
            left.nonzero += l != 0;
            right.nonzero += r != 0;
            left.crossings += (l < 0) != (last_l < 0);
            right.crossings += (r < 0) != (last_r < 0);
            last_l = l;
            last_r = r;
        }
        const Side& playing = c.right ? right : left;
        const Side& quiet = c.right ? left : right;
        EXPECT_EQ(quiet.nonzero, 0);
        // C-3 is period 214: 3,579,610 / 214 bytes a second.
        const double seconds = double(frames.size() - kSilentFrames) / 44100.0;
        const double expected = seconds * 2.0 * 3579610.0 / 214.0 / c.cycle_bytes;
        EXPECT_NEAR(playing.crossings, expected, expected * 0.03);
    }
}

// Every real module of the corpus renders through the engine, on both sides.
TEST(FcEngine, RealModulesRenderSound) {
    const std::filesystem::path root = std::filesystem::path(MOONSWEEP_SHARED_DIR) / "music";
    if (!std::filesystem::is_directory(root / "fc14"))
        GTEST_SKIP() << "no music corpus at " << root << ": real modules not rendered";
    for (const char* kind : {"fc13", "fc14"}) {
        for (const auto& e : std::filesystem::directory_iterator(root / kind)) {
            SCOPED_TRACE(e.path().filename().string());
            const std::vector<uint8_t> module = read_file(e.path());
            std::vector<uint32_t> frames(10 * 44100);  // ten seconds
            const auto [first, rest] = render(module.data(), module.size(), &frames);
            ASSERT_GE(first, 0);
            ASSERT_GE(rest, 0);
            EXPECT_EQ((first | rest) & PLAYER_RENDER_PASS_DONE, 0);  // a generic tune has no length
            size_t left = 0, right = 0;
            for (uint32_t f : frames) {
                left += (f & 0xFFFF) != 0;
                right += (f >> 16) != 0;
            }
            // Music, not silence: each side sounds for at least a tenth of the time.
            EXPECT_GT(left, frames.size() / 10);
            EXPECT_GT(right, frames.size() / 10);
        }
    }
}

}  // namespace
