// Amiga modules as the loader takes them: a Future Composer (1.4 and 1.3) or
// JamCracker module whose header points past the end of its file is refused
// with the reason; ICE-packed modules load and play as the plain ones do; the
// output stage is chosen through player_set_amiga_model.
#include "player/module_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "player/music_disk.h"
#include "tests/player/disk_test_support.h"
#include "tests/support.h"
#include "tools/fcwrite/fcwrite.h"
#include "tools/icepack/icepack.h"
#include "tools/jcwrite/jcwrite.h"

namespace {

namespace fs = std::filesystem;

// Two samples and a waveform (1.4 layout), so that every table is in use.
std::string fc_source(const char* layout) {
    std::string s = std::string("layout ") + layout + "\n";
    s += "sample 0 square 64 loop 32 32\nsample 1 saw 200\n";
    if (std::strcmp(layout, "fc14") == 0) s += "wave 0 sine 32\n";
    s += "freq 0 sample s0 0\nfreq 1 sample s1 0\n";
    s += "instr 0 speed 1 freq 0\nvol 0 40 30 20\ninstr 1 speed 1 freq 1\nvol 1 64\n";
    s += "pattern 0\nC-3 0\nE-3 1\nrest 30\nstep 0 0 0 0 speed 3\nstep 0 0 0 0\n";
    return s;
}

std::vector<uint8_t> fc_module(const char* layout) {
    std::vector<uint8_t> module;
    std::string error;
    EXPECT_EQ(fc_write_module(fc_source(layout), ".", &module, &error), 0) << error;
    return module;
}

std::vector<uint8_t> jc_module() {
    std::vector<uint8_t> module;
    std::string error;
    EXPECT_EQ(jc_write_module("instr 0 square 2000 cycle 64\ninstr 1 saw 64 loop\n"
                              "pattern 0 rows 8\nrow 16:0 | 12:1\npattern 1 rows 4\nrow 20:1\nsong 0 1 0\n",
                              ".", &module, &error),
              0)
        << error;
    return module;
}


// One damaged module: what was done to a whole one, and the reason expected.
struct Damage {
    const char* what;
    void (*apply)(std::vector<uint8_t>& m);
    const char* reason;  // the start of the reason, or the whole of it
};

const Damage fc14_damages[] = {
    {"cut inside the header", [](std::vector<uint8_t>& m) { m.resize(120); },
     "the module is truncated: its header needs 180 bytes, the file has 120"},
    {"sequence longer than the file",
     [](std::vector<uint8_t>& m) { put_be32_at(m, 4, uint32_t(m.size())); }, "the module is truncated: its sequence steps end at byte "},
    {"patterns past the end", [](std::vector<uint8_t>& m) { put_be32_at(m, 8, uint32_t(m.size()) - 10); },
     "the module is truncated: its patterns end at byte "},
    {"pattern table length past the end", [](std::vector<uint8_t>& m) { put_be32_at(m, 12, 0x100000); },
     "the module is truncated: its patterns end at byte "},
    {"frequency sequences past the end", [](std::vector<uint8_t>& m) { put_be32_at(m, 16, 0xFFFFFFF0u); },
     "the module is truncated: its frequency sequences end at byte "},
    {"volume sequences past the end", [](std::vector<uint8_t>& m) { put_be32_at(m, 28, uint32_t(m.size())); },
     "the module is truncated: its volume sequences end at byte "},
    {"sample offset past the end", [](std::vector<uint8_t>& m) { put_be32_at(m, 32, uint32_t(m.size())); },
     "the module is truncated: its samples end at byte "},
    {"a sample longer than the data", [](std::vector<uint8_t>& m) { put_be16_at(m, 46, 0xFFFF); },
     "the module is truncated: its samples end at byte "},
    {"a loop outside its sample", [](std::vector<uint8_t>& m) { put_be16_at(m, 42, 60); },
     "sample 1 is damaged: its loop ends at byte 92 of the sample, which has 64 bytes"},
    {"waveforms past the end", [](std::vector<uint8_t>& m) { put_be32_at(m, 36, uint32_t(m.size()) - 8); },
     "the module is truncated: its waveforms end at byte "},
    {"a waveform length past the end", [](std::vector<uint8_t>& m) { m[100 + 79] = 0xFF; },
     "the module is truncated: its waveforms end at byte "},
    {"cut to 2,000 bytes of a larger module", [](std::vector<uint8_t>& m) {
         m.resize(m.size() + 6000, 0);
         put_be16_at(m, 40, uint16_t(be16_at(m, 40) + 3000));
         m.resize(2000);
     },
     "the module is truncated: its "},
};

const Damage fc13_damages[] = {
    {"cut inside the header", [](std::vector<uint8_t>& m) { m.resize(99); },
     "the module is truncated: its header needs 100 bytes, the file has 99"},
    {"the last sample cut short", [](std::vector<uint8_t>& m) {
         // The samples' bytes from their offset (the padding behind them may go).
         size_t end = be32_at(m, 32);
         for (int i = 0; i < 10; ++i) end += 2 * be16_at(m, 40 + 6 * size_t(i));
         m.resize(end - 1);
     },
     "the module is truncated: its samples end at byte "},
};

// JamCracker offsets of the module jc_module builds: two instruments.
constexpr size_t JC_PATTERN_COUNT = 6 + 2 * 40;
constexpr size_t JC_SONG_LENGTH = JC_PATTERN_COUNT + 2 + 2 * 6;

const Damage jc_damages[] = {
    {"cut inside the header", [](std::vector<uint8_t>& m) { m.resize(5); },
     "the module is truncated: its header needs 6 bytes, the file has 5"},
    {"more instruments than the file holds", [](std::vector<uint8_t>& m) { put_be16_at(m, 4, 0x7FFF); },
     "the module is truncated: its instruments end at byte "},
    {"more pattern records than the file holds", [](std::vector<uint8_t>& m) { put_be16_at(m, JC_PATTERN_COUNT, 0xFFFF); },
     "the module is truncated: its pattern records end at byte "},
    {"a song longer than the file", [](std::vector<uint8_t>& m) { put_be16_at(m, JC_SONG_LENGTH, 0xFFFF); },
     "the module is truncated: its song positions end at byte "},
    {"no song positions", [](std::vector<uint8_t>& m) { put_be16_at(m, JC_SONG_LENGTH, 0); },
     "the module is damaged: its song has no positions"},
    {"a song position naming a missing pattern", [](std::vector<uint8_t>& m) { put_be16_at(m, JC_SONG_LENGTH + 4, 7); },
     "the module is damaged: song position 2 plays pattern 7, the module has 2"},
    {"a pattern with more rows than the file holds", [](std::vector<uint8_t>& m) { put_be16_at(m, JC_PATTERN_COUNT + 2, 0x4000); },
     "the module is truncated: its patterns end at byte "},
    {"a sample larger than the file holds", [](std::vector<uint8_t>& m) { put_be32_at(m, 6 + 32, 0x10000); },
     "the module is truncated: its samples end at byte "},
    {"the last sample cut short", [](std::vector<uint8_t>& m) { m.resize(m.size() - 1); },
     "the module is truncated: its samples end at byte "},
};

class ModuleCheck : public EngineTest {
protected:
    void expect_refused(const std::vector<uint8_t>& whole, const Damage* damages, size_t count,
                        int (*check)(const uint8_t*, int32_t, ModuleFault*)) {
        ModuleFault fault;
        ASSERT_EQ(check(whole.data(), int32_t(whole.size()), &fault), 0) << fault.reason;
        EXPECT_STREQ(fault.reason, "");
        PlayerFileKind kind{};
        ASSERT_EQ(player_identify(whole.data(), int32_t(whole.size()), &kind), PLAYER_OK);
        EXPECT_EQ(kind.problem, PLAYER_FILE_LOADABLE);
        for (size_t i = 0; i < count; ++i) {
            const Damage& d = damages[i];
            SCOPED_TRACE(d.what);
            std::vector<uint8_t> m = whole;
            d.apply(m);
            ASSERT_EQ(check(m.data(), int32_t(m.size()), &fault), -1);
            EXPECT_EQ(std::string(fault.reason).rfind(d.reason, 0), 0u) << fault.reason;
            if (std::string(d.reason).find("truncated") != std::string::npos) {
                EXPECT_NE(std::string(fault.reason).find(", the file has " + std::to_string(m.size())), std::string::npos)
                    << fault.reason;
            }
            // The engine says so beforehand, refuses it, and nothing stays attached.
            ASSERT_EQ(player_identify(m.data(), int32_t(m.size()), &kind), PLAYER_OK);
            EXPECT_EQ(kind.problem, PLAYER_FILE_MODULE_DAMAGED);
            EXPECT_EQ(player_load_memory(m.data(), int32_t(m.size())), PLAYER_INVALID_DISK);
            EXPECT_EQ(engine->disk, nullptr);
        }
    }
};

TEST_F(ModuleCheck, DamagedFc14ModulesAreRefusedWithTheReason) {
    expect_refused(fc_module("fc14"), fc14_damages, std::size(fc14_damages), fc_check_module);
}

TEST_F(ModuleCheck, DamagedFc13ModulesAreRefusedWithTheReason) {
    const std::vector<uint8_t> m = fc_module("smod");
    ASSERT_EQ(std::memcmp(m.data(), "SMOD", 4), 0);
    expect_refused(m, fc13_damages, std::size(fc13_damages), fc_check_module);
}

TEST_F(ModuleCheck, DamagedJamCrackerModulesAreRefusedWithTheReason) {
    const std::vector<uint8_t> m = jc_module();
    ASSERT_EQ(be16_at(m, 4), 2u);
    ASSERT_EQ(be16_at(m, JC_PATTERN_COUNT), 2u);
    ASSERT_EQ(be16_at(m, JC_SONG_LENGTH), 3u);
    expect_refused(m, jc_damages, std::size(jc_damages), jc_check_module);
}

TEST_F(ModuleCheck, EveryRealFutureComposerModulePassesAndLoads) {
    const fs::path music = fs::path(MOONSWEEP_SHARED_DIR) / "music";
    if (!fs::exists(music)) GTEST_SKIP() << "no music corpus at " << music;
    int modules = 0;
    for (const char* folder : {"fc13", "fc14"}) {
        for (const fs::directory_entry& e : fs::directory_iterator(music / folder)) {
            SCOPED_TRACE(e.path().string());
            const std::vector<uint8_t> m = read_file(e.path());
            ModuleFault fault;
            EXPECT_EQ(fc_check_module(m.data(), int32_t(m.size()), &fault), 0) << fault.reason;
            ++modules;
        }
    }
    EXPECT_GT(modules, 0);
}

// Frames of the default track's first seconds.
std::vector<uint32_t> render_frames(const std::vector<uint8_t>& file, int seconds) {
    std::vector<uint32_t> frames;
    PlayerEngine* engine = standard_engine();
    if (!engine) return frames;
    if (player_load_memory(file.data(), int32_t(file.size())) == 0) {
        frames.resize(size_t(seconds) * PLAYER_OUTPUT_RATE);
        if (player_render(frames.data(), int32_t(frames.size())) < 0) frames.clear();
    }
    player_shutdown(engine);
    return frames;
}

std::vector<uint8_t> ice_packed(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> packed;
    EXPECT_EQ(icepack_pack(data.data(), data.size(), IcePackOptions{}, &packed), ICEPACK_OK);
    return packed;
}

TEST(PackedModule, IcePackedModulesPlayAsThePlainOnes) {
    const std::vector<uint8_t> song = read_file(std::string(MOONSWEEP_SOURCE_DIR) + "/assets/song.fc14");
    ASSERT_FALSE(song.empty());
    for (const std::vector<uint8_t>& plain : {song, fc_module("smod"), jc_module()}) {
        SCOPED_TRACE(std::string(plain.begin(), plain.begin() + 4));
        const std::vector<uint32_t> expected = render_frames(plain, 2);
        ASSERT_FALSE(expected.empty());
        const std::vector<uint8_t> once = ice_packed(plain);
        ASSERT_EQ(std::memcmp(once.data(), "ICE!", 4), 0);
        EXPECT_EQ(render_frames(once, 2), expected);
        EXPECT_EQ(render_frames(ice_packed(once), 2), expected) << "packed twice";
    }
    // A damaged module stays refused inside its packing.
    std::vector<uint8_t> cut = song;
    cut.resize(2000);
    PlayerEngine* engine = standard_engine();
    ASSERT_NE(engine, nullptr);
    const std::vector<uint8_t> packed = ice_packed(cut);
    EXPECT_EQ(player_load_memory(packed.data(), int32_t(packed.size())), PLAYER_ERROR);
    player_shutdown(engine);
}

TEST(AmigaModel, ChosenThroughTheEngineAndResetForANewOne) {
    const std::vector<uint8_t> song = read_file(std::string(MOONSWEEP_SOURCE_DIR) + "/assets/song.fc14");
    ASSERT_FALSE(song.empty());
    auto render_with = [&](int32_t model) {
        std::vector<uint32_t> frames(PLAYER_OUTPUT_RATE);
        PlayerEngine* engine = standard_engine();
        EXPECT_NE(engine, nullptr);
        EXPECT_EQ(player_set_amiga_model(engine, model), 0);
        EXPECT_EQ(player_load_memory(song.data(), int32_t(song.size())), 0);
        EXPECT_GE(player_render(frames.data(), int32_t(frames.size())), 0);
        EXPECT_EQ(player_set_amiga_model(engine, 3), -1);
        EXPECT_EQ(player_set_amiga_model(nullptr, PLAYER_AMIGA_RAW), -1);
        player_shutdown(engine);
        return frames;
    };
    const std::vector<uint32_t> raw = render_with(PLAYER_AMIGA_RAW);
    const std::vector<uint32_t> a1200 = render_with(PLAYER_AMIGA_A1200);
    const std::vector<uint32_t> a500 = render_with(PLAYER_AMIGA_A500 | PLAYER_AMIGA_LED);
    EXPECT_NE(raw, a1200);
    EXPECT_NE(a1200, a500);
    // A new engine starts with the default, whatever the last one chose.
    PlayerEngine* engine = standard_engine();
    ASSERT_NE(engine, nullptr);
    std::vector<uint32_t> frames(PLAYER_OUTPUT_RATE);
    ASSERT_EQ(player_load_memory(song.data(), int32_t(song.size())), 0);
    ASSERT_GE(player_render(frames.data(), int32_t(frames.size())), 0);
    player_shutdown(engine);
    EXPECT_EQ(frames, a1200);
}

}  // namespace
