// The fc13_14 replay routine on the emulated 68000, register write for
// register write against the replay model, plus the behaviours the format
// fixes with numbers of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "tests/player/fc_model.h"
#include "tests/player/fc_rig.h"
#include "tools/fcwrite/fcwrite.h"

namespace {

constexpr uint32_t kDmacon = 0xDFF096;

std::vector<uint8_t> build(const std::string& source) {
    std::vector<uint8_t> module;
    std::string error;
    EXPECT_EQ(fc_write_module(source, ".", &module, &error), 0) << error;
    return module;
}

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Loads module into rig and model and checks init's writes; then compares
// ticks ticks of play.
void expect_same_as_model(const std::vector<uint8_t>& module, uint32_t ticks,
                          FcRig* rig_out = nullptr) {
    FcRig local;
    FcRig& rig = rig_out ? *rig_out : local;
    ASSERT_TRUE(rig.load(module));
    ASSERT_NE(rig.waves_address(), 0u) << "built-in waves not found in the routine";
    FcModel model(rig.ram(), rig.module_address(), rig.waves_address());
    std::vector<PaulaWrite> init;
    model.init(init);
    ASSERT_EQ(rig.writes, init) << "init writes differ";
    EXPECT_EQ(fc_compare_with_model(rig, model, ticks), "");
    EXPECT_FALSE(model.unmodelled);
}

// Period and volume of voice v as written in each tick (the long write to
// AUDxPER), ticks 1..n.
struct VoiceTick { uint16_t period; uint16_t volume; };
std::vector<VoiceTick> voice_ticks(const FcRig& rig, int v) {
    std::vector<VoiceTick> out;
    for (const PaulaWrite& w : rig.writes)
        if (w.tick > 0 && w.size == 4 && w.address == 0xDFF0A6u + 0x10u * uint32_t(v))
            out.push_back({uint16_t(w.value >> 16), uint16_t(w.value)});
    return out;
}

// Ticks in which voice v's DMA was switched off (by a note or a sample start).
std::vector<uint32_t> dma_off_ticks(const FcRig& rig, int v) {
    std::vector<uint32_t> out;
    for (const PaulaWrite& w : rig.writes)
        if (w.tick > 0 && w.address == kDmacon && w.value == (1u << v) &&
            (out.empty() || out.back() != w.tick))
            out.push_back(w.tick);
    return out;
}

// A one-instrument module: sample 0 a square; voice 0 plays pattern rows,
// voices 1-3 stay silent on pattern 1.
std::string one_voice(const std::string& freq, const std::string& vol, const std::string& rows,
                      const std::string& steps = "step 0 1 1 1 speed 1") {
    return "sample 0 square 64 loop 0 64\n"
           "freq 0 " + freq + "\ninstr 0 " + vol + "\n" + rows + "\npattern 1\nrest 32\n" + steps + "\n";
}

// Pattern 0: one row, then 31 empty ones.
std::string single_note(const std::string& row) { return "pattern 0\n" + row + "\nrest 31"; }

TEST(FcRoutine, EntriesAreThreeBranchesAndTheWavesAreInTheBlock) {
    const std::vector<uint8_t> code = fc_rig_routine();
    ASSERT_GT(code.size(), 12u);
    for (int e = 0; e < 3; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(code[size_t(4 * e)], 0x60);      // BRA
        EXPECT_EQ(code[size_t(4 * e + 1)], 0x00);  // .W displacement follows
    }
    FcRig rig;
    EXPECT_NE(rig.waves_address(), 0u);
}

TEST(FcRoutine, ExitSilencesAndPlayThenWritesNothing) {
    FcRig rig;
    const std::vector<uint8_t> module = build(one_voice("sample s0 0", "speed 1\nvol 0 64", single_note("C-3 0")));
    ASSERT_TRUE(rig.load(module));
    rig.writes.clear();
    ASSERT_TRUE(rig.exit());
    const std::vector<PaulaWrite> expected = {
        {0, 0xDFF0A6, 4, 0}, {0, 0xDFF0B6, 4, 0}, {0, 0xDFF0C6, 4, 0}, {0, 0xDFF0D6, 4, 0},
        {0, kDmacon, 2, 0x000F}};
    EXPECT_EQ(rig.writes, expected);
    rig.writes.clear();
    for (int t = 0; t < 10; ++t) ASSERT_TRUE(rig.play());
    EXPECT_TRUE(rig.writes.empty());
}

void run_ticks(FcRig& rig, const std::vector<uint8_t>& module, int ticks) {
    ASSERT_TRUE(rig.load(module));
    for (int t = 0; t < ticks; ++t) ASSERT_TRUE(rig.play());
}

std::vector<uint16_t> periods(const FcRig& rig, int v) {
    std::vector<uint16_t> out;
    for (const VoiceTick& t : voice_ticks(rig, v)) out.push_back(t.period);
    return out;
}

std::vector<uint16_t> volumes(const FcRig& rig, int v) {
    std::vector<uint16_t> out;
    for (const VoiceTick& t : voice_ticks(rig, v)) out.push_back(t.volume);
    return out;
}

TEST(FcRoutine, StepZeroWithoutSpeedPlaysThreeTicksARow) {
    FcRig rig;
    std::string rows = "pattern 0\n";
    for (int r = 0; r < 32; ++r) rows += "C-3 0\n";
    run_ticks(rig, build(one_voice("sample s0 0", "speed 1", rows, "step 0 1 1 1")), 12);
    EXPECT_EQ(dma_off_ticks(rig, 0), (std::vector<uint32_t>{3, 6, 9, 12}));
    expect_same_as_model(build(one_voice("sample s0 0", "speed 1", rows, "step 0 1 1 1")), 400);
}

TEST(FcRoutine, SpeedOfStepOneIsNeverReadAndLaterStepsApplyOnEntry) {
    const std::string source =
        "sample 0 square 64 loop 0 64\nfreq 0 sample s0 0\ninstr 0 speed 1 freq 0\n"
        "pattern 0\nC-3 0\nC-3 0\nend\n"
        "step 0 0 0 0 speed 2\nstep 0 0 0 0 speed 5\nstep 0 0 0 0 speed 4\nstep 0 0 0 0 speed 7\n";
    FcRig rig;
    run_ticks(rig, build(source), 34);
    EXPECT_EQ(dma_off_ticks(rig, 0), (std::vector<uint32_t>{2, 4, 6, 8, 10, 14, 18, 25, 32, 34}));
    expect_same_as_model(build(source), 3000);
}

TEST(FcRoutine, PatternEndMarkEndsOnlyItsVoice) {
    // Voice 0: ten rows of C-3, then the mark and D-3 from the next step; voice 1
    // plays 32 rows of G-3 meanwhile.
    std::string rows = "pattern 0\n";
    for (int r = 0; r < 10; ++r) rows += "C-3 0\n";
    rows += "end\npattern 2\n";
    for (int r = 0; r < 32; ++r) rows += "G-3 0\n";
    rows += "pattern 3\n";
    for (int r = 0; r < 32; ++r) rows += "D-3 0\n";
    const std::string source = "sample 0 square 64 loop 0 64\nfreq 0 sample s0 0\ninstr 0 speed 1 freq 0\n" +
                               rows + "pattern 1\nrest 32\nstep 0 2 1 1 speed 1\nstep 3 2 1 1\n";
    FcRig rig;
    run_ticks(rig, build(source), 32);
    const std::vector<uint16_t> p0 = periods(rig, 0), p1 = periods(rig, 1);
    ASSERT_EQ(p0.size(), 32u);
    for (int t = 0; t < 32; ++t) {
        SCOPED_TRACE(t + 1);
        EXPECT_EQ(p0[size_t(t)], t < 10 ? 214 : 190);  // C-3 = note 36, D-3 = note 38
        EXPECT_EQ(p1[size_t(t)], 143);                 // G-3 = note 43, all 32 rows
    }
    expect_same_as_model(build(source), 3000);
}

TEST(FcRoutine, SampleStartSwitchesOffAndOnInOneTickAndLoopsNextTick) {
    FcRig rig;
    const std::vector<uint8_t> module = build(one_voice("sample s0 0", "speed 1\nvol 0 64", single_note("C-3 0")));
    run_ticks(rig, module, 2);
    const uint32_t sample0 = rig.module_address() + ((module[32] << 24) | (module[33] << 16) | (module[34] << 8) | module[35]);
    std::vector<PaulaWrite> tick1, tick2;
    for (const PaulaWrite& w : rig.writes) {
        if (w.tick == 1) tick1.push_back(w);
        if (w.tick == 2 && w.address != 0xDFF0A6 && w.address != 0xDFF0B6 && w.address != 0xDFF0C6 &&
            w.address != 0xDFF0D6)
            tick2.push_back(w);
    }
    ASSERT_GE(tick1.size(), 9u);
    const std::vector<PaulaWrite> start = {
        {1, kDmacon, 2, 0x0001},        // the note: voice 0 off
        {1, kDmacon, 2, 0x0001},        // E2: off again, marked for switching on
        {1, 0xDFF0A0, 4, sample0},      // AUD0LC
        {1, 0xDFF0A4, 2, 32},           // AUD0LEN: 64 bytes
        {1, 0xDFF0A6, 4, 214u << 16 | 64},
    };
    EXPECT_EQ(std::vector<PaulaWrite>(tick1.begin(), tick1.begin() + 5), start);
    EXPECT_EQ(tick1[8], (PaulaWrite{1, kDmacon, 2, 0x8001}));
    const std::vector<PaulaWrite> loop = {
        {2, kDmacon, 2, 0x8000}, {2, 0xDFF0A0, 4, sample0}, {2, 0xDFF0A4, 2, 32}};
    EXPECT_EQ(tick2, loop);
}

TEST(FcRoutine, PeriodsFromNotesTransposesAndClamping) {
    // The period of tick 4: a bend read in tick 2 acts first in tick 3, the
    // bend toggle having been set in tick 1.
    const struct {
        const char* freq;
        const char* row;
        const char* step;
        uint16_t period;
    } cases[] = {
        {"sample s0 $8C", "F-4 0", "step 0/5 1 1 1 speed 1", 856},   // absolute note 12
        {"sample s0 0", "F-4 0", "step 0/5 1 1 1 speed 1", 113},      // note 53 + 5: the row of 113s
        {"sample s0 $C8", "C-3 0", "step 0 1 1 1 speed 1", 3424},     // note 72: 6848 clamps
        {"sample s0 0 bend 35 1 0", "G#3 0", "step 0 1 1 1 speed 1", 113},    // 135 - 35 = 100
        {"sample s0 0 bend 23 1 0", "G#3 0", "step 0 1 1 1 speed 1", 113},    // 112 is too short
        {"sample s0 0 bend 20 1 0", "G#3 0", "step 0 1 1 1 speed 1", 115},
        {"sample s0 0 bend 127 1 0", "C-4 0", "step 0 1 1 1 speed 1", 3424},  // 113 - 127 < 0
        {"sample s0 0 bend -100 1 0", "C-2 0", "step 0 1 1 1 speed 1", 428 + 100},
        {"sample s0 12", "C-3 0", "step 0/-12 1 1 1 speed 1", 214},   // +12 and -12 cancel
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.freq);
        SCOPED_TRACE(c.row);
        FcRig rig;
        run_ticks(rig, build(one_voice(c.freq, "speed 1", single_note(c.row), c.step)), 4);
        ASSERT_EQ(periods(rig, 0).size(), 4u);
        EXPECT_EQ(periods(rig, 0)[3], c.period);
    }
}

TEST(FcRoutine, VolumeSlideActsEveryOtherTickAndStopsAtZero) {
    const struct {
        const char* vol;
        std::vector<uint16_t> volumes;
    } cases[] = {
        {"speed 1 freq 0\nvol 0 64 slide 5 4", {64, 69, 69, 74, 74, 79, 79, 84, 84, 84}},
        {"speed 1 freq 0\nvol 0 10 slide -6 5", {10, 4, 4, 0, 0, 0, 0}},
        // Speed 2: the hold is read in tick 3, pauses ticks 4-6, the counter
        // runs again in tick 7 and reads 20 in tick 8.
        {"speed 2 freq 0\nvol 0 30 hold 3 20", {30, 30, 30, 30, 30, 30, 30, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vol);
        FcRig rig;
        run_ticks(rig, build(one_voice("sample s0 0", c.vol, single_note("C-3 0"))), int(c.volumes.size()));
        EXPECT_EQ(volumes(rig, 0), c.volumes);
    }
}

TEST(FcRoutine, VibratoRunsBetweenMinusAndPlusDepthScaledByOctave) {
    const std::vector<int> offsets = {-1, -2, -3, -4, -4, -3, -2, -1, 0, 1, 2, 3, 4, 3, 2, 1, 0, -1};
    const struct { const char* row; uint16_t period; int scale; } cases[] = {
        {"F#7 0", 1208, 1},  // note 90: 48 and above, unscaled
        {"E-3 0", 170, 2},   // note 40: one octave below 48
        {"E-1 0", 680 - 2, 8},  // note 16 (678): three octaves below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        FcRig rig;
        run_ticks(rig, build(one_voice("sample s0 0", "speed 1 freq 0 vibrato 1 4 0",
                                       single_note(c.row))),
                  int(offsets.size()));
        const std::vector<uint16_t> p = periods(rig, 0);
        ASSERT_EQ(p.size(), offsets.size());
        for (size_t t = 0; t < p.size(); ++t) {
            SCOPED_TRACE(t + 1);
            EXPECT_EQ(int(p[t]) - int(c.period), c.scale * offsets[t]);
        }
    }
}

TEST(FcRoutine, OldLayoutWavesAreTheBuiltInOnes) {
    const std::vector<uint8_t> waves = fc_model_builtin_waves();
    ASSERT_EQ(waves.size(), 1344u);
    for (int k = 0; k < 47; ++k) {
        SCOPED_TRACE(k);
        FcRig rig;
        const std::string freq = "sample " + std::to_string(10 + k) + " 0";
        run_ticks(rig, build("layout smod\n" + one_voice(freq, "speed 1", single_note("C-3 0"))), 1);
        const auto lc = std::find_if(rig.writes.begin(), rig.writes.end(), [](const PaulaWrite& w) {
            return w.tick == 1 && w.address == 0xDFF0A0;
        });
        ASSERT_NE(lc, rig.writes.end());
        ASSERT_EQ(lc[1].address, 0xDFF0A4u);
        const FcWavePlace place = fc_model_builtin_wave_place(k);
        EXPECT_EQ(lc[1].value, place.words);
        ASSERT_LT(lc->value + 2 * place.words, CPU_RAM_SIZE);
        const std::vector<uint8_t> played(rig.ram() + lc->value, rig.ram() + lc->value + 2 * place.words);
        EXPECT_EQ(played, std::vector<uint8_t>(waves.begin() + place.offset,
                                               waves.begin() + place.offset + 2 * place.words));
    }
}

// Every real module in the shared corpus, 3,000 ticks (one minute) and more.
class FcRealModule : public ::testing::TestWithParam<const char*> {};

TEST_P(FcRealModule, MatchesTheModelWriteForWrite) {
    const std::filesystem::path dir = std::filesystem::path(MOONSWEEP_SHARED_DIR) / "music" / GetParam();
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "no music corpus at " << dir << ": real modules not checked";
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    constexpr uint32_t kTicks = 6000;
    for (const auto& f : files) {
        SCOPED_TRACE(f.filename().string());
        FcRig rig;
        expect_same_as_model(read_file(f), kTicks, &rig);
        EXPECT_EQ(rig.tick(), kTicks);
        std::printf("[ fc ] %-32s %u ticks, %.0f instructions per tick\n",
                    f.filename().string().c_str(), rig.tick(),
                    double(rig.play_instructions) / rig.tick());
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, FcRealModule, ::testing::Values("fc13", "fc14"));

}  // namespace
