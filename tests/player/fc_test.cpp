// The fc13_14 replay routine on the emulated 68000, register write for
// register write against the replay model, plus the behaviours the format
// fixes with numbers of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "tests/player/fc_model.h"
#include "tests/player/fc_rig.h"
#include "tests/support.h"
#include "tools/fcwrite/fcwrite.h"

namespace {

constexpr uint32_t kDmacon = 0xDFF096;

std::vector<uint8_t> build(const std::string& source) {
    std::vector<uint8_t> module;
    std::string error;
    EXPECT_EQ(fc_write_module(source, ".", &module, &error), 0) << error;
    return module;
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
    std::vector<RecordedWrite> init;
    model.init(init);
    ASSERT_EQ(rig.writes, init) << "init writes differ";
    EXPECT_EQ(compare_routine_with_model(rig, model, ticks), "");
    EXPECT_FALSE(model.unmodelled);
}

// Period and volume of voice v as written in each tick (the long write to
// AUDxPER), ticks 1..n.
struct VoiceTick { uint16_t period; uint16_t volume; };
std::vector<VoiceTick> voice_ticks(const FcRig& rig, int v) {
    std::vector<VoiceTick> out;
    for (const RecordedWrite& w : rig.writes)
        if (w.tick > 0 && w.size == 4 && w.address == 0xDFF0A6u + 0x10u * uint32_t(v))
            out.push_back({uint16_t(w.value >> 16), uint16_t(w.value)});
    return out;
}

// Ticks in which voice v's DMA was switched off (by a note or a sample start).
std::vector<uint32_t> dma_off_ticks(const FcRig& rig, int v) {
    std::vector<uint32_t> out;
    for (const RecordedWrite& w : rig.writes)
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
    const std::vector<RecordedWrite> expected = {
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
    const uint32_t sample0 = rig.module_address() + be32_at(module, 32);
    std::vector<RecordedWrite> tick1, tick2;
    for (const RecordedWrite& w : rig.writes) {
        if (w.tick == 1) tick1.push_back(w);
        if (w.tick == 2 && w.address != 0xDFF0A6 && w.address != 0xDFF0B6 && w.address != 0xDFF0C6 &&
            w.address != 0xDFF0D6)
            tick2.push_back(w);
    }
    ASSERT_GE(tick1.size(), 9u);
    const std::vector<RecordedWrite> start = {
        {1, kDmacon, 2, 0x0001},        // the note: voice 0 off
        {1, kDmacon, 2, 0x0001},        // E2: off again, marked for switching on
        {1, 0xDFF0A0, 4, sample0},      // AUD0LC
        {1, 0xDFF0A4, 2, 32},           // AUD0LEN: 64 bytes
        {1, 0xDFF0A6, 4, 214u << 16 | 64},
    };
    EXPECT_EQ(std::vector<RecordedWrite>(tick1.begin(), tick1.begin() + 5), start);
    EXPECT_EQ(tick1[8], (RecordedWrite{1, kDmacon, 2, 0x8001}));
    const std::vector<RecordedWrite> loop = {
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

TEST(FcRoutine, PortamentoStepsEveryOtherTickUpOrDown) {
    const struct { int amount; int step; } cases[] = {
        {3, -3},      // up to 0x1F: the period shrinks, the pitch rises
        {0x1F, -31},
        {0x20, 0},    // above 0x1F: the low five bits lower the pitch
        {0x23, 3},
        {0x3F, 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        FcRig rig;
        const std::string rows = "pattern 0\nC-3 0 porta " + std::to_string(c.amount) + "\nrest 30";
        run_ticks(rig, build(one_voice("sample s0 0", "speed 1", rows)), 12);
        const std::vector<uint16_t> p = periods(rig, 0);
        ASSERT_EQ(p.size(), 12u);
        for (int t = 1; t <= 12; ++t) {  // the portamento toggle is on in odd ticks
            SCOPED_TRACE(t);
            EXPECT_EQ(int(p[size_t(t - 1)]), std::max(113, 214 + c.step * ((t + 1) / 2)));
        }
    }
}

TEST(FcRoutine, PortamentoOffKeepsThePitchAndAResetRowRestoresIt) {
    // Speed 2: rows in ticks 2, 4, 6, 8: the note with portamento 3, its
    // amount row, portamento off, a pitch reset without a note.
    const std::string rows = "pattern 0\nC-3 0 porta 3\n--- portaoff\nreset\nrest 28";
    FcRig rig;
    run_ticks(rig, build(one_voice("sample s0 0", "speed 1", rows, "step 0 1 1 1 speed 2")), 10);
    const std::vector<uint16_t> p = periods(rig, 0);
    ASSERT_EQ(p.size(), 10u);
    EXPECT_EQ(std::vector<uint16_t>(p.begin() + 1, p.end()),
              (std::vector<uint16_t>{214, 211, 211, 208, 208, 208, 214, 214, 214}));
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
        const auto lc = std::find_if(rig.writes.begin(), rig.writes.end(), [](const RecordedWrite& w) {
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

// Modules that use every command of the frequency sequences, the volume data
// and the pattern rows, in both layouts.
const char* const kEveryCommand = R"(
sample 0 square 64 loop 0 64
sample 1 saw 256 loop 128 128
sample 2 pack
subsample 2 sine 32 loop 0 32
subsample 2 noise 64 loop 16 48
subsample 2 triangle 128
sample 3 noise 300
wave 0 triangle 32
wave 1 square 16
wave 7 sine 64

freq 0 sample s0 0 end
freq 1 sample s1 12 vibrato 2 3 0 12 1 2 end
freq 2 change w0 0 bend 3 10 0 hold 4 7 jump 0
freq 3 pack s2 1 0 5 goto 4
freq 4 sample w1 C-3 D-3 E-3 again: 0 12 -12 jump again
freq 5 hold 0 sample s0 $80 hold 2 pack s0 0 3 bend -5 20 0 end
freq 6 sample s3 0 jump here here: $E1 $E0 hold 3 change s1 24 bend 100 3 0 jump 12
freq 7 pack s2 2 -5 vibrato 9 200 0 3 pack s2 0 7 vibrato 255 2 0 end
freq 8 sample w7 0 1 2 3 4 5 6 7 8 9 goto 9
freq 9 vibrato 1 1 C-1 D-1 hold 10 goto 1

instr 0 speed 1 freq 0
vol 0 64 60 56 slide -3 10 hold 5 40 end
instr 1 speed 2 freq 1 vibrato 1 4 0
vol 1 64 slide 5 6 hold 3 top: 50 45 jump top
instr 2 speed 1 freq 2 vibrato 3 8 10
vol 2 48 loop: 40 32 slide -9 4 jump loop
instr 3 speed 3 freq 3
vol 3 slide -20 10 64 end
instr 4 speed 1 freq 4 vibrato 2 100 3
vol 4 20 hold 0 30 slide 1 0 40 end
instr 5 speed 0 freq 5
vol 5 64 32 16
instr 6 speed 1 freq 6 vibrato 7 3 0
vol 6 $E0 $08 30 end
instr 7 speed 2 freq 7
vol 7 10 20 30 40 50 60 slide 4 40 end
instr 8 speed 1 freq 8 vibrato 4 12 2
vol 8 64 hold 20 slide -2 40 end
instr 9 speed 1 freq 9
vol 9 33 end
instr 10 speed 1 freq 1 vibrato 5 5 5
vol 10 50 40 30 slide 3 3 end
instr 11 speed 4 freq 2
vol 11 1 2 3 4 5 6 7 8 9 10
instr 12 speed 1 freq 3 vibrato 0 9 0
vol 12 60 hold 1 59 hold 2 58 end
instr 13 speed 1 freq 4
vol 13 slide 2 30 end
instr 14 speed 2 freq 5 vibrato 128 64 1
vol 14 64 0 64 0 64 0 jump 5
instr 15 speed 1 freq 6
vol 15 12 end
instr 16 speed 1 freq 7
vol 16 40 slide -1 255 end
instr 17 speed 1 freq 8 vibrato 1 255 0
vol 17 64 end

pattern 0
C-3 0
---
D#3 1 porta 3
---
reset 0
--- portaoff
E-2 2 porta $25
rest 3
G-4 3
--- porta 200
C-1 4
A-6 5
$85 6
B-2 7
rest 2
C#2 8
--- 9
F-3 9
end
pattern 1
C-2 4
rest 7
D-2 1
--- porta 17
rest 4
E-3 6
end
pattern 2
G-1 7
rest 15
A-1 8 porta 40
rest 12
pattern 3
F#1 9
C-4 3 porta 31
---
reset
D-4 2
rest 3
C-2 1
end
pattern 4
$49 0
pattern 5
C-3 1
C-3 9

step 0 1 2 3 speed 4
step 1/12 0/-5/1 3 2 speed 2
step 2 3 0/0/1 1/3/-1 speed 6
step 3/-12/2 2/0/3 1 0/24 speed 1
step 5/0/4 4 0 2
step 0/7/5 1/0/6 2/-7/7 3/0/8 speed 3
)";

TEST(FcRoutine, EveryCommandMatchesTheModel) {
    for (const char* layout : {"layout fc14\n", "layout smod\n"}) {
        SCOPED_TRACE(layout);
        FcRig rig;
        expect_same_as_model(build(std::string(layout) + kEveryCommand), 5000, &rig);
        // The sample packs were reached: only they write AUDxLEN and AUDxPER as one long.
        EXPECT_TRUE(std::any_of(rig.writes.begin(), rig.writes.end(), [](const RecordedWrite& w) {
            return w.size == 4 && (w.address & 0xF) == 4;
        }));
    }
}

// Hostile sequences that would jump for ever: the routine still returns each
// tick, and does what the model does.
TEST(FcRoutine, EndlessJumpChainsStillReturn) {
    const char* const cases[] = {
        "freq 0 sample s0 0 goto 1\nfreq 1 goto 1",     // E7 to itself
        "freq 0 sample s0 0 here: hold 0 jump here",   // E8 0 and E0 in a ring
        "freq 0 sample s0 0 end",                       // the volume data jumps to itself
    };
    for (const char* freq : cases) {
        SCOPED_TRACE(freq);
        const std::string source = std::string("sample 0 square 64\n") + freq +
                                   "\ninstr 0 speed 1 freq 0\nvol 0 20 self: jump self\n" +
                                   single_note("C-3 0") + "\npattern 1\nrest 32\nstep 0 1 1 1\n";
        FcRig rig;
        expect_same_as_model(build(source), 200, &rig);
        EXPECT_LT(rig.play_instructions / 200, 20000u);
    }
}

// Random bytes behind a header whose offsets stay inside the module: the
// routine must neither run away nor write anything the model does not.
TEST(FcRoutine, RandomModulesFollowTheModel) {
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::vector<uint8_t> m(8192);
        for (uint8_t& b : m) b = uint8_t(next() >> 24);
        const char* magic = round % 2 ? "SMOD" : "FC14";
        std::copy(magic, magic + 4, m.begin());
        auto put = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) m[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
        };
        put(4, 13 * (1 + next() % 20));
        for (size_t field : {8u, 16u, 24u, 32u, 36u}) put(field, 200 + next() % 2000);
        // A sample number past the table reads the routine's own state, which
        // the model does not hold: the comparison ends there.
        FcRig rig;
        ASSERT_TRUE(rig.load(m));
        FcModel model(rig.ram(), rig.module_address(), rig.waves_address());
        std::vector<RecordedWrite> init;
        model.init(init);
        ASSERT_EQ(rig.writes, init);
        for (int t = 0; t < 500; ++t) {
            const std::string difference = compare_routine_with_model(rig, model, 1);
            if (model.unmodelled) break;
            ASSERT_EQ(difference, "");
        }
    }
}

// The example tune that documents the source format plays like the model.
TEST(FcRoutine, ExampleTuneMatchesTheModel) {
    const std::filesystem::path path =
        std::filesystem::path(MOONSWEEP_SOURCE_DIR) / "tools" / "fcwrite" / "example.fcs";
    const std::string text = read_text(path);
    ASSERT_FALSE(text.empty()) << path;
    expect_same_as_model(build(text), 3000);
}

// Headers that point anywhere: the routine reads what lies there (RAM wraps,
// chip pages read 0), returns every tick and writes what the model writes.
TEST(FcRoutine, WildHeadersStillPlay) {
    auto header = [](const char* magic, uint32_t length, uint32_t offset) {
        std::vector<uint8_t> m(200, 0);
        std::copy(magic, magic + 4, m.begin());
        auto put = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) m[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
        };
        put(4, length);
        for (size_t field : {8u, 16u, 24u, 32u, 36u}) put(field, offset);
        return m;
    };
    const struct { const char* name; std::vector<uint8_t> module; } cases[] = {
        {"four bytes", {'F', 'C', '1', '4'}},
        {"no steps", header("FC14", 0, 180)},
        {"length 2^32 - 1", header("SMOD", 0xFFFFFFFF, 100)},
        {"offsets behind RAM", header("FC14", 26, 0x7FFF0000)},
        {"offsets into the chip pages", header("SMOD", 13, 0x00FF0000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_same_as_model(c.module, 2000);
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
