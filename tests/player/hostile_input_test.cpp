// Hostile input through the public engine API: empty and tiny blocks, lying
// module, SNDH and ICE headers, nested packing, replays that never return or
// that hammer every chip register, and a 100 MB block. Each case ends in a
// stated result code or in bounded play; the bytes the engine holds at once
// stay under a stated bound, and everything is released at shutdown.
//
// Time is bounded by what the engine counts, not by a clock: the ticks
// rendered, the CPU's instruction guard, the ICE nesting limit. The test's
// CTest timeout is only the backstop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "player/engine.h"
#include "player/ice.h"
#include "player/music_disk.h"
#include "player/playback.h"
#include "player/player.h"
#include "player/routines.h"
#include "tests/player/disk_test_support.h"
#include "tests/player/engine_programs.h"
#include "tools/icepack/icepack.h"

namespace {

const uint8_t chip_storm_sndh[] = {
#include "tests/player/fixtures/chip_storm.inc"
};
constexpr uint32_t CHIP_STORM_PLAYS = 0x200;   // offset of its play counter

constexpr size_t KIB = 1024;
constexpr size_t MIB = 1024 * KIB;
constexpr int32_t TICK_FRAMES = 882;            // one 50 Hz tick at 44,100 Hz
constexpr int TICKS_PLAYED = 250;               // five seconds of each track that loads

using File = std::vector<uint8_t>;

File ice(const File& data) {
    File out;
    EXPECT_EQ(icepack_pack(data.data(), data.size(), IcePackOptions{}, &out), ICEPACK_OK);
    return out;
}

// Three entries that return at once (RTS, NOP), then "SNDH": the header
// after it decides the outcome, never the code.
Bytes sndh_returning() {
    Bytes b;
    for (int i = 0; i < 3; ++i) b.be16(0x4E75).be16(0x4E71);
    return b.text("SNDH");
}

// An SNDH file with the given tags, "HDNS" and returning code behind it.
File sndh_with(const Bytes& tags) {
    Bytes b = sndh_returning();
    b.raw(tags.v).text("HDNS");
    for (int i = 0; i < 16; ++i) b.be16(0x4E75);
    return b.v;
}

// An SNDH file whose init and play are the given 68000 words.
File sndh_program(std::initializer_list<uint16_t> init, std::initializer_list<uint16_t> play) {
    const File code = entry_program(words(init), words(play));
    File f(code.begin(), code.begin() + 12);
    const File header = Bytes{}.text("SNDH").text("TC50").be16(0).text("HDNS").v;
    // The entries branch over the header: move their targets behind it.
    f.insert(f.end(), header.begin(), header.end());
    f.insert(f.end(), code.begin() + 12, code.end());
    const auto shift = uint16_t(header.size());
    for (size_t at : {2u, 10u}) {
        const uint16_t d = uint16_t(be16_at(f, at) + shift);
        f[at] = uint8_t(d >> 8);
        f[at + 1] = uint8_t(d);
    }
    f.resize(std::max<size_t>(f.size(), 64), 0x4E);   // an SNDH file is longer than 32 bytes
    return f;
}

// A Future Composer 1.4 header (180 bytes) with every table offset set to
// offset, a four-step sequence of pattern 0 at speed 3, sample lengths and
// loops of 0xFFFF words and wave lengths of 255 words.
File fc14_with_offsets(uint32_t offset) {
    Bytes b;
    b.text("FC14").be32(4 * 13);
    for (int field = 0; field < 8; ++field) b.be32(offset);
    for (int s = 0; s < 10; ++s) b.be16(0xFFFF).be16(0xFFFF).be16(0xFFFF);
    for (int w = 0; w < 80; ++w) b.byte(0xFF);
    for (int step = 0; step < 4; ++step) b.zeros(12).byte(3);
    return b.v;
}

// An engine test that can start over with a fresh engine (and a fresh
// allocation log) between the cases of a table.
class HostileEngine : public EngineTest {
protected:
    void restart() {
        player_shutdown(engine);
        EXPECT_EQ(allocation_log.live_blocks, 0) << "blocks left after shutdown";
        allocation_log = AllocationLog{};
        engine = counting_engine();
        ASSERT_NE(engine, nullptr);
        baseline_blocks = allocation_log.live_blocks;
    }
};

// --- loading and playing hostile files ---------------------------------------

// What follows a load.
enum class Then {
    Refused,     // nothing attached: render returns -1
    Plays,       // every render of TICKS_PLAYED ticks succeeds and fills its buffer
    Silent,      // as Plays, and from the second second on every sample is 0 or -1, the
                 // level the YM-2149's DC blocker settles to
    SetUpFails,  // the first render returns -1 and no track plays
    TickOverBound,  // set up, but the first tick runs past its bound: render -1, no track
};

struct HostileCase {
    const char* name;
    File (*build)();
    int load_result;       // of player_load_memory
    Then then;
    size_t peak_bound;     // bytes held at once beyond the engine's own record and RAM
    int32_t tracks = 0;    // when loaded: the disk's track count
    const char* title = nullptr;  // when given: the disk's title
};

constexpr const char* FORTY_T = "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT";

const HostileCase hostile_cases[] = {
    {"EmptyFile", [] { return File{}; }, PLAYER_ERROR, Then::Refused, 1 * KIB},
    {"OneByte", [] { return File{'F'}; }, PLAYER_ERROR, Then::Refused, 1 * KIB},
    {"TwoBytes", [] { return File{'F', 'C'}; }, PLAYER_ERROR, Then::Refused, 1 * KIB},
    {"ThreeBytes", [] { return File{'B', 'e', 'E'}; }, PLAYER_ERROR, Then::Refused, 1 * KIB},
    // Amiga modules whose headers point past the end of the file are
    // refused before anything is built.
    {"Fc1Alone", [] { return File{'F', 'C', '1'}; }, PLAYER_INVALID_DISK, Then::Refused, 1 * KIB},
    {"Fc14OffsetsPastTheEnd", [] { return fc14_with_offsets(0x7FFFFF00); }, PLAYER_INVALID_DISK, Then::Refused,
     1 * KIB},
    {"Fc14OffsetsIntoTheRoutine", [] { return fc14_with_offsets(uint32_t(-6034)); }, PLAYER_INVALID_DISK,
     Then::Refused, 1 * KIB},
    {"JamCracker65535Instruments", [] { return Bytes{}.text("BeEp").be16(0xFFFF).v; }, PLAYER_INVALID_DISK,
     Then::Refused, 1 * KIB},
    {"JamCracker65535InstrumentsAndPatterns",
     [] { return Bytes{}.text("BeEp").be16(0xFFFF).zeros(40).be16(0xFFFF).be16(0xFFFF).v; },
     PLAYER_INVALID_DISK, Then::Refused, 1 * KIB},
    // A header without "##" describes a single tune.
    {"SndhWithoutTrackCount", [] { return sndh_with(Bytes{}.text("TC50").zeros(2)); }, PLAYER_OK,
     Then::Silent, 16 * KIB, 1},
    {"SndhTrackCount999", [] { return sndh_with(Bytes{}.text("##999").zeros(1)); }, PLAYER_OK,
     Then::Silent, 16 * KIB, DISK_MAX_TRACKS},
    {"SndhTrackCountBeyond32Bits", [] { return sndh_with(Bytes{}.text("##99999999999").zeros(1)); },
     PLAYER_OK, Then::Silent, 16 * KIB, DISK_MAX_TRACKS},
    {"SndhTrackCount0", [] { return sndh_with(Bytes{}.text("##00").zeros(2)); }, PLAYER_ERROR, Then::Refused,
     16 * KIB},
    // One tick lasts a second of CPU time: the longest the YM-2149 plays.
    {"SndhReplayRate1Hz", [] { return sndh_with(Bytes{}.text("TC1").zeros(1)); }, PLAYER_OK, Then::Silent,
     16 * KIB, 1},
    {"SndhTextsRunToTheEnd",
     [] { return sndh_returning().text("COMM").cstr("composer").text("TITL").text(std::string(40, 'T')).v; },
     PLAYER_OK, Then::Silent, 16 * KIB, 1, FORTY_T},
    // The eighth unknown tag ends the header before the track count.
    {"SndhEightUnknownTags",
     [] {
         Bytes tags;
         for (int i = 0; i < 8; ++i) tags.cstr("XTAG" + std::to_string(i));
         return sndh_with(tags.text("##05").zeros(2));
     },
     PLAYER_OK, Then::Silent, 16 * KIB, 1},
    {"SndhSevenUnknownTags",
     [] {
         Bytes tags;
         for (int i = 0; i < 7; ++i) tags.cstr("XTAG" + std::to_string(i));
         return sndh_with(tags.text("##05").zeros(2));
     },
     PLAYER_OK, Then::Silent, 16 * KIB, 5},
    {"SndhMagicAfterByte32",
     [] { return Bytes{}.raw(File(30, 0x4E)).raw(sndh_with(Bytes{}.text("##01").zeros(2))).v; },
     PLAYER_ERROR, Then::Refused, 1 * KIB},
    {"SndhReplayRateBeyondTheOutput", [] { return sndh_with(Bytes{}.text("TC99999").zeros(1)); },
     PLAYER_ERROR, Then::Refused, 16 * KIB},
    // "ICE!" with a negative unpacked length is no ICE file to the loader, so
    // the "SNDH" behind it makes an SNDH file; the 68000 wrapper then unpacks
    // it in emulated RAM without bounds checks, and the garbage it leaves
    // runs 125,000 instructions in the first tick, more than a tick allows.
    {"SndhBehindANegativeIceHeader",
     [] {
         Bytes b;
         b.text("ICE!").be32(0x7FFFFFFF).be32(0x80000000).text("SNDH").text("##01").zeros(2).text("HDNS");
         return b.raw(File(64, 0xFF)).v;
     },
     PLAYER_OK, Then::TickOverBound, 16 * KIB, 1},
    {"IceClaiming2GiB", [] { return Bytes{}.text("ICE!").be32(64).be32(0x7FFFFFFF).zeros(52).v; },
     PLAYER_ERROR, Then::Refused, 1 * KIB},
    {"IceClaimingMoreThan2GiB", [] { return Bytes{}.text("ICE!").be32(64).be32(0xFFFFFFF0).zeros(52).v; },
     PLAYER_ERROR, Then::Refused, 1 * KIB},
    {"IcePackedLengthPastTheFile", [] { return Bytes{}.text("ICE!").be32(1 << 20).be32(1000).zeros(52).v; },
     PLAYER_ERROR, Then::Refused, 1 * KIB},
    // The first bytes of the bit stream (the last it reads) are cut away and
    // the packed length follows: the depacker runs out of input.
    {"IceBitStreamRunsOut",
     [] {
         File packed = ice(sndh_with(Bytes{}.text("##01").zeros(2).raw(File(3000, 0x4E))));
         packed.erase(packed.begin() + ICE_HEADER_SIZE, packed.begin() + ICE_HEADER_SIZE + packed.size() / 2);
         const auto length = uint32_t(packed.size());
         for (int i = 0; i < 4; ++i) packed[4 + i] = uint8_t(length >> (24 - 8 * i));
         return packed;
     },
     PLAYER_ERROR, Then::Refused, 16 * KIB},
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileFile : public EngineTest, public testing::WithParamInterface<HostileCase> {};

TEST_P(HostileFile, EndsAsStatedWithBoundedMemory) {
    const HostileCase& c = GetParam();
    const File file = c.build();
    const size_t engine_bytes = allocation_log.live_bytes;
    allocation_log.peak_bytes = engine_bytes;
    // A block of no bytes still has an address.
    const uint8_t none = 0;
    EXPECT_EQ(player_load_memory(file.empty() ? &none : file.data(), int32_t(file.size())), c.load_result);

    std::vector<uint32_t> out(TICK_FRAMES, 0x12345678u);
    switch (c.then) {
    case Then::Refused:
        EXPECT_EQ(engine->disk, nullptr);
        EXPECT_EQ(live_delta(), 0) << "a refused file leaves nothing allocated";
        EXPECT_EQ(player_render(out.data(), TICK_FRAMES), -1) << "nothing to play";
        break;
    case Then::Plays:
    case Then::Silent: {
        ASSERT_NE(engine->disk, nullptr);
        EXPECT_EQ(engine->disk->track_count, c.tracks);
        if (c.title) {
            EXPECT_STREQ(engine->disk->disk_title, c.title);
        }
        EXPECT_EQ(player_play_track(engine, c.tracks, -1), 0) << "the last track is playable too";
        uint32_t loud = 0;
        for (int tick = 0; tick < TICKS_PLAYED; ++tick) {
            std::fill(out.begin(), out.end(), 0x12345678u);
            const int r = player_render(out.data(), TICK_FRAMES);
            ASSERT_GE(r, 0) << "tick " << tick;
            ASSERT_EQ(std::count(out.begin(), out.end(), 0x12345678u), 0) << "buffer not filled at tick " << tick;
            if (tick < 50) continue;
            loud += uint32_t(std::count_if(out.begin(), out.end(), [](uint32_t f) {
                return left_of(f) < -1 || left_of(f) > 0 || right_of(f) < -1 || right_of(f) > 0;
            }));
        }
        EXPECT_NE(engine->track, nullptr) << "a track without a length plays until stopped";
        if (c.then == Then::Silent) {
            EXPECT_EQ(loud, 0u) << "frames that are not silent";
        }
        break;
    }
    case Then::SetUpFails:
        ASSERT_NE(engine->disk, nullptr);
        EXPECT_EQ(player_render(out.data(), TICK_FRAMES), -1);
        EXPECT_EQ(engine->track, nullptr);
        break;
    case Then::TickOverBound:
        ASSERT_NE(engine->disk, nullptr);
        EXPECT_EQ(player_render(out.data(), TICK_FRAMES), -1);
        EXPECT_EQ(engine->track, nullptr);
        EXPECT_EQ(engine->fault.routine, PLAYBACK_FAULT_PLAY);
        EXPECT_EQ(engine->fault.tick, 1u);
        break;
    }
    const size_t peak = allocation_log.peak_bytes - engine_bytes;
    std::printf("%s: %d, peak %zu bytes beyond the engine\n", c.name, c.load_result, peak);
    EXPECT_LE(peak, c.peak_bound);
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileFile, testing::ValuesIn(hostile_cases),
                         [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST_F(HostileEngine, NullOrNegativeBlocksAreRefused) {
    const File file = sndh_with(Bytes{}.text("##01").zeros(2));
    EXPECT_EQ(player_load_memory(nullptr, 100), PLAYER_ERROR);
    EXPECT_EQ(player_load_memory(nullptr, 0), PLAYER_ERROR);
    EXPECT_EQ(player_load_memory(file.data(), -1), PLAYER_ERROR);
    EXPECT_EQ(player_load_memory(file.data(), INT32_MIN), PLAYER_ERROR);
    EXPECT_EQ(engine->disk, nullptr);
    EXPECT_EQ(live_delta(), 0);
    EXPECT_EQ(player_load_memory(file.data(), int32_t(file.size())), PLAYER_OK) << "the engine still loads";
}

// --- replays that never return -----------------------------------------------

// The first render sets the track up and computes its first tick; a routine
// that runs away is stopped by the engine's bound for that run (the init
// bound, or the tick's), which counts exactly that many instructions, and
// the engine names the routine, the tick and the bound.
struct RunawayCase {
    const char* name;
    File (*build)();
    int32_t routine;               // PLAYBACK_FAULT_
    uint32_t bound;
    uint64_t extra_instructions;   // at most this many besides the bound's count
};

// A 50 Hz play routine that counts D0 down from count: 2 x count + 2
// instructions a tick.
File counting_play_routine(uint32_t count) {
    return sndh_program({0x4E75 /* rts */}, {0x203C, uint16_t(count >> 16), uint16_t(count),  // move.l #count,d0
                                             0x5380,                                          // subq.l #1,d0
                                             0x66FC,                                          // bne.s *-2
                                             0x4E75});
}

const uint32_t TICK_BOUND = playback_tick_instruction_bound(playback_tick_timing(50, PLAYER_OUTPUT_RATE).cycles_per_tick);

const RunawayCase runaway_cases[] = {
    {"InitLoopsForever", [] { return sndh_program({0x60FE /* bra.s * */}, {0x4E75 /* rts */}); },
     PLAYBACK_FAULT_INIT, PLAYBACK_INIT_MAX_INSTRUCTIONS, 0},
    {"PlayLoopsForever", [] { return sndh_program({0x4E75 /* rts */}, {0x60FE /* bra.s * */}); },
     PLAYBACK_FAULT_PLAY, TICK_BOUND, 200},
    // Returns, but only after 19.8 million instructions: far more than the
    // machine could run in a tick.
    {"PlayRunsPastItsTick", [] { return counting_play_routine(9'900'000); }, PLAYBACK_FAULT_PLAY, TICK_BOUND, 200},
    // Timer C at 614,400 Hz into a handler that never returns.
    {"TimerHandlerLoopsForever",
     [] {
         return sndh_program({0x41FA, 0x0026,           // lea handler(pc),a0
                              0x21C8, 0x0114,           // move.l a0,$114.w: timer C, vector base $40
                              0x11FC, 0x0040, 0xFA17,   // move.b #$40,$fffffa17.w
                              0x11FC, 0x0001, 0xFA23,   // move.b #1,$fffffa23.w: data 1
                              0x11FC, 0x0010, 0xFA1D,   // move.b #$10,$fffffa1d.w: divide by 4
                              0x11FC, 0x0020, 0xFA09,   // move.b #$20,$fffffa09.w: enable C
                              0x11FC, 0x0020, 0xFA15,   // move.b #$20,$fffffa15.w: unmask C
                              0x4E75,                   // rts
                              0x60FE},                  // handler: bra.s *
                             {0x4E75});
     },
     PLAYBACK_FAULT_TIMER, TICK_BOUND, 400},
};

void PrintTo(const RunawayCase& c, std::ostream* os) { *os << c.name; }

class RunawayReplay : public EngineTest, public testing::WithParamInterface<RunawayCase> {};

TEST_P(RunawayReplay, IsStoppedByTheInstructionGuard) {
    const RunawayCase& c = GetParam();
    const File file = c.build();
    const size_t engine_bytes = allocation_log.live_bytes;
    ASSERT_EQ(player_load_memory(file.data(), int32_t(file.size())), PLAYER_OK);
    std::vector<uint32_t> out(TICK_FRAMES);
    const uint64_t before = engine_current()->cpu.instructions_executed;
    EXPECT_EQ(player_render(out.data(), TICK_FRAMES), -1);
    const uint64_t ran = engine_current()->cpu.instructions_executed - before;
    EXPECT_GE(ran, uint64_t(c.bound));
    EXPECT_LE(ran, uint64_t(c.bound) + c.extra_instructions);
    EXPECT_EQ(engine->track, nullptr) << "no track plays on";
    EXPECT_EQ(engine->fault.routine, c.routine);
    EXPECT_EQ(engine->fault.bound, c.bound);
    EXPECT_EQ(engine->fault.tick, c.routine == PLAYBACK_FAULT_INIT ? 0u : 1u);
    EXPECT_FALSE(engine->fault.stopped);
    // Nothing is retried: the next render runs no instruction.
    EXPECT_EQ(player_render(out.data(), TICK_FRAMES), -1);
    EXPECT_EQ(engine_current()->cpu.instructions_executed - before, ran);
    // A new request sets the track up again, and the guard stops it again.
    ASSERT_EQ(player_play_track(engine, 1, -1), 0);
    EXPECT_EQ(player_render(out.data(), TICK_FRAMES), -1);
    EXPECT_EQ(engine_current()->cpu.instructions_executed - before, 2 * ran);
    const size_t peak = allocation_log.peak_bytes - engine_bytes;
    std::printf("%s: %llu instructions, peak %zu bytes beyond the engine\n", c.name,
                static_cast<unsigned long long>(ran), peak);
    EXPECT_LE(peak, 16 * KIB) << "the disk and a routine stream";
}

INSTANTIATE_TEST_SUITE_P(Hostile, RunawayReplay, testing::ValuesIn(runaway_cases),
                         [](const testing::TestParamInfo<RunawayCase>& info) { return std::string(info.param.name); });

// The tick's bound follows its length: C / 4 instructions times the margin,
// at every replay rate, so that a fast replay cannot spend a slow one's.
TEST(TickBound, FollowsTheLengthOfTheTick) {
    const struct {
        int32_t hz;
        uint32_t bound;
    } cases[] = {
        {50, 160'000 / 4 * PLAYBACK_TICK_MARGIN},
        {200, 40'000 / 4 * PLAYBACK_TICK_MARGIN},
        {44'100, 160 / 4 * PLAYBACK_TICK_MARGIN},   // 181.4 cycles: 160 on the 32-cycle step, the rest carried
        {1, 8'000'000 / 4 * PLAYBACK_TICK_MARGIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        EXPECT_EQ(playback_tick_instruction_bound(playback_tick_timing(c.hz, PLAYER_OUTPUT_RATE).cycles_per_tick),
                  c.bound);
    }
    // Never above the CPU's own guard.
    EXPECT_EQ(playback_tick_instruction_bound(UINT32_MAX), CPU_RUN_MAX_INSTRUCTIONS);
}

// A tick just within its bound plays on, one just over it ends the track at
// that tick, on the tick that first goes over.
TEST_F(EngineTest, TickJustWithinItsBoundPlaysAndOneOverEndsTheTrack) {
    std::vector<uint32_t> out(TICK_FRAMES * 4);
    // The instructions of a tick besides the loop's 2 x count: the play
    // entry's branch, the set-up and the return.
    File file = counting_play_routine(1000);
    ASSERT_EQ(player_load_memory(file.data(), int32_t(file.size())), PLAYER_OK);
    ASSERT_GE(player_render(out.data(), 0), 0);
    uint64_t before = engine_current()->cpu.instructions_executed;
    ASSERT_GE(player_render(out.data(), 1), 0);
    const uint64_t overhead = engine_current()->cpu.instructions_executed - before - 2000;
    ASSERT_LT(overhead, 10u);

    const auto within = uint32_t((TICK_BOUND - overhead) / 2);
    for (const uint32_t count : {within, within + 1}) {
        SCOPED_TRACE(count);
        player_shutdown(engine);
        engine = counting_engine();
        ASSERT_NE(engine, nullptr);
        file = counting_play_routine(count);
        ASSERT_EQ(player_load_memory(file.data(), int32_t(file.size())), PLAYER_OK);
        const int result = player_render(out.data(), int32_t(out.size()));
        if (count == within) {
            EXPECT_GE(result, 0);
            EXPECT_NE(engine->track, nullptr);
            EXPECT_EQ(engine->fault.routine, PLAYBACK_FAULT_NONE);
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(engine->fault.routine, PLAYBACK_FAULT_PLAY);
            EXPECT_EQ(engine->fault.tick, 1u);
        }
    }
}

// A 50 Hz play routine that returns at once in every tick but tick 60, which
// counts D0 down from count (2 x count instructions and a few).
File one_heavy_tick(uint32_t count) {
    return sndh_program({0x4E75 /* rts */}, {0x41FA, 0x0016,                          // lea counter(pc),a0
                                             0x5250,                                  // addq.w #1,(a0)
                                             0x0C50, 0x003C,                          // cmpi.w #60,(a0)
                                             0x660A,                                  // bne.s done
                                             0x203C, uint16_t(count >> 16), uint16_t(count),  // move.l #count,d0
                                             0x5380,                                  // subq.l #1,d0
                                             0x66FC,                                  // bne.s *-2
                                             0x4E75,                                  // done: rts
                                             0x0000});                                // counter: dc.w 0
}

// What light ticks leave of their bounds carries a later heavy tick (up to
// the reserve); one heavier than its bound and the whole reserve ends the
// track at that tick, with that bound named.
TEST_F(EngineTest, LightTicksLeaveAReserveForAHeavyOne) {
    const struct {
        uint32_t count;
        bool plays;
    } cases[] = {
        {3 * TICK_BOUND / 2, true},   // three times its own bound
        {(TICK_BOUND + PLAYBACK_TICK_RESERVE_INSTRUCTIONS) / 2 + 10, false},
    };
    std::vector<uint32_t> out(TICK_FRAMES * 70);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        player_shutdown(engine);
        engine = counting_engine();
        ASSERT_NE(engine, nullptr);
        const File file = one_heavy_tick(c.count);
        ASSERT_EQ(player_load_memory(file.data(), int32_t(file.size())), PLAYER_OK);
        const int result = player_render(out.data(), int32_t(out.size()));
        if (c.plays) {
            EXPECT_GE(result, 0);
            EXPECT_EQ(engine->fault.routine, PLAYBACK_FAULT_NONE);
            EXPECT_GT(engine->ticks_per_pass * engine->passes_done + engine->tick_in_pass, 60u);
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(engine->fault.routine, PLAYBACK_FAULT_PLAY);
            EXPECT_EQ(engine->fault.tick, 60u);
            EXPECT_EQ(engine->fault.bound, TICK_BOUND + PLAYBACK_TICK_RESERVE_INSTRUCTIONS);
        }
    }
}

// --- packing nested ten levels deep ------------------------------------------

// Packed files inside packed files are unwound a few levels deep; beyond the
// limit the load is refused without unpacking any further, so ten levels cost
// no more than the first level beyond the limit.
TEST_F(HostileEngine, NestedIceUnwindsToALimit) {
    const File plain = sndh_with(Bytes{}.text("##01").zeros(2).raw(File(2000, 0x4E)));
    File file = plain;
    int64_t calls_beyond_limit = -1;
    for (int level = 1; level <= 10; ++level) {
        SCOPED_TRACE(level);
        file = ice(file);
        restart();
        const size_t engine_bytes = allocation_log.live_bytes;
        const int64_t calls = allocation_log.calls;
        const int r = player_load_memory(file.data(), int32_t(file.size()));
        const int64_t load_calls = allocation_log.calls - calls;
        const size_t peak = allocation_log.peak_bytes - engine_bytes;
        std::printf("ICE %d levels: %d, peak %zu bytes beyond the engine\n", level, r, peak);
        EXPECT_LE(peak, 16 * KIB * size_t(level + 1)) << "the levels unpacked, the disk";
        if (level <= 4) {
            EXPECT_EQ(r, PLAYER_OK);
            ASSERT_NE(engine->disk, nullptr);
            EXPECT_EQ(engine->disk->tracks[0].data_size, int32_t(plain.size()));
        } else {
            EXPECT_EQ(r, PLAYER_ERROR);
            EXPECT_EQ(engine->disk, nullptr);
            if (calls_beyond_limit < 0) calls_beyond_limit = load_calls;
            EXPECT_EQ(load_calls, calls_beyond_limit) << "unpacked beyond the limit";
        }
    }
}

// A packing bomb: each level is a packed file as long as the depacker takes,
// whose bit stream sits at its very end behind filler that is never read, and
// unpacks to the next level down. The small file on top unwinds through every
// level the loader allows; the bytes held at once stay bounded.
File ice_layer(const File& inner, uint32_t size) {
    const File packed = ice(inner);
    Bytes b;
    b.text("ICE!").be32(size).be32(uint32_t(inner.size()));
    b.zeros(size - packed.size());
    b.v.insert(b.v.end(), packed.begin() + ICE_HEADER_SIZE, packed.end());
    return b.v;
}

TEST_F(HostileEngine, NestedIceBombStaysBounded) {
    const File plain = sndh_with(Bytes{}.text("##01").zeros(2));
    const struct {
        uint32_t layer_bytes;
        int expected;
    } cases[] = {
        {ICE_MAX_UNPACKED, PLAYER_OK},           // each level as large as the depacker takes
        {ICE_MAX_UNPACKED + 1 * KIB, PLAYER_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layer_bytes);
        File file = plain;
        for (int level = 0; level < 3; ++level) file = ice_layer(file, c.layer_bytes);
        file = ice(file);
        restart();
        const size_t engine_bytes = allocation_log.live_bytes;
        EXPECT_EQ(player_load_memory(file.data(), int32_t(file.size())), c.expected);
        const size_t peak = allocation_log.peak_bytes - engine_bytes;
        std::printf("ICE bomb of %zu bytes, layers of %u bytes: peak %zu bytes beyond the engine\n", file.size(),
                    c.layer_bytes, peak);
        EXPECT_LE(peak, 16 * MIB);
    }
}

// --- replays that write every chip register at random ------------------------

constexpr int STORM_TICKS = 10'000;

uint32_t storm_plays(const PlayerEngine* engine, uint32_t program_at) {
    return ram_long(engine, program_at + CHIP_STORM_PLAYS);
}

// Renders one tick's worth of frames per call until the storm has played
// STORM_TICKS times; every call must succeed and fill its buffer. No
// allocation happens on the way. Random MFP settings fire timers faster
// than a 68000 could take their interrupts: the MFP delivers no more than
// the CPU is ready for, so their handlers stay within the tick's bound.
void render_storm(const PlayerEngine* engine, uint32_t program_at) {
    std::vector<uint32_t> out(TICK_FRAMES);
    const int64_t calls = allocation_log.calls;
    int renders = 0;
    while (storm_plays(engine, program_at) < STORM_TICKS && renders < STORM_TICKS + 100) {
        std::fill(out.begin(), out.end(), 0x12345678u);
        const int r = player_render(out.data(), TICK_FRAMES);
        ASSERT_GE(r, 0) << "render " << renders << ", routine " << engine->fault.routine << " over " << engine->fault.bound;
        ASSERT_EQ(r & PLAYER_RENDER_STARTED, 0) << "the track restarted";
        ASSERT_EQ(std::count(out.begin(), out.end(), 0x12345678u), 0) << "buffer not filled";
        ++renders;
    }
    EXPECT_EQ(storm_plays(engine, program_at), uint32_t(STORM_TICKS));
    EXPECT_NEAR(renders, STORM_TICKS, STORM_TICKS / 100) << "about one tick per tick's worth of frames";
    EXPECT_EQ(allocation_log.calls, calls) << "ticks allocate nothing";
    EXPECT_NE(engine->track, nullptr);
}

TEST_F(EngineTest, RandomChipWritesForTenThousandTicksOnStAndSte) {
    const size_t engine_bytes = allocation_log.live_bytes;
    ASSERT_EQ(player_load_memory(chip_storm_sndh, int32_t(sizeof chip_storm_sndh)), PLAYER_OK);
    ASSERT_EQ(engine->disk->track_count, 2);
    EXPECT_EQ(engine->disk->tracks[0].hardware, HW_YM2149);
    EXPECT_EQ(engine->disk->tracks[1].hardware, HW_YM2149 | HW_STE_MICROWIRE);
    std::vector<uint32_t> out(TICK_FRAMES);
    // Track 1 runs where SNDH music goes, track 2 at the load address.
    ASSERT_EQ(player_render(out.data(), TICK_FRAMES), PLAYER_RENDER_STARTED);
    render_storm(engine, PLAYBACK_SNDH_MUSIC_ADDRESS);
    ASSERT_EQ(player_play_track(engine, 2, -1), 0);
    ASSERT_EQ(player_render(out.data(), TICK_FRAMES), PLAYER_RENDER_STARTED);
    render_storm(engine, DISK_DEFAULT_LOAD_ADDRESS);
    const size_t peak = allocation_log.peak_bytes - engine_bytes;
    std::printf("chip storm: peak %zu bytes beyond the engine\n", peak);
    EXPECT_LE(peak, 16 * KIB) << "the disk and a routine stream";
}

// Not reachable from a file (the Amiga replays are built in), but the same
// program as an Amiga track hammers Paula's registers.
TEST_F(EngineTest, RandomPaulaWritesForTenThousandTicks) {
    const size_t engine_bytes = allocation_log.live_bytes;
    ASSERT_EQ(attach_tracks(engine, {{.data = File(std::begin(chip_storm_sndh), std::end(chip_storm_sndh)),
                                      .hardware = HW_AMIGA_PAULA}}),
              0);
    std::vector<uint32_t> out(TICK_FRAMES);
    ASSERT_EQ(player_render(out.data(), TICK_FRAMES), PLAYER_RENDER_STARTED);
    render_storm(engine, DISK_DEFAULT_LOAD_ADDRESS);
    const size_t peak = allocation_log.peak_bytes - engine_bytes;
    std::printf("Paula storm: peak %zu bytes beyond the engine\n", peak);
    EXPECT_LE(peak, 16 * KIB) << "the disk";
}

// --- a 100 MB block ----------------------------------------------------------

// No music file the engine can play comes near 100 MB: whatever its first
// bytes say, it is refused before it is copied or unpacked.
TEST_F(HostileEngine, HundredMegabytesAreRefusedWithoutCopying) {
    constexpr size_t size = 100 * MIB;
    File block(size, 0x4E);
    const struct {
        const char* name;
        File head;
        size_t peak_bound;   // bytes held at once beyond the engine
    } heads[] = {
        {"no magic", {}, 1 * KIB},
        {"FC1", Bytes{}.text("FC14").v, 1 * KIB},
        {"BeEp", Bytes{}.text("BeEp").v, 1 * KIB},
        {"SNDH", sndh_returning().text("##01").zeros(2).text("HDNS").v, 1 * KIB},
        {"ICE, packed length the whole block", Bytes{}.text("ICE!").be32(uint32_t(size)).be32(1000).v, 1 * KIB},
        // Within the depacker's limits: read and unpacked, then found corrupt.
        {"ICE, the largest lengths taken",
         Bytes{}.text("ICE!").be32(ICE_MAX_PACKED).be32(ICE_MAX_UNPACKED).v,
         ICE_MAX_PACKED + ICE_MAX_UNPACKED + 1 * KIB},
    };
    for (const auto& h : heads) {
        SCOPED_TRACE(h.name);
        restart();
        std::fill_n(block.begin(), 64, 0x4E);
        std::copy(h.head.begin(), h.head.end(), block.begin());
        const size_t engine_bytes = allocation_log.live_bytes;
        allocation_log.peak_bytes = engine_bytes;
        EXPECT_EQ(player_load_memory(block.data(), int32_t(block.size())), PLAYER_ERROR);
        EXPECT_EQ(engine->disk, nullptr);
        EXPECT_EQ(live_delta(), 0);
        const size_t peak = allocation_log.peak_bytes - engine_bytes;
        std::printf("100 MB, %s: peak %zu bytes beyond the engine\n", h.name, peak);
        EXPECT_LE(peak, h.peak_bound);
    }
}

}  // namespace

// --- what render reports ----------------------------------------------------

// A stop request (a signal in moonplay) ends the tick at once: render -1,
// and the fault says the play routine was stopped, not that it ran away.
TEST_F(EngineTest, StopRequestEndsTheTickAndIsNamedAsSuch) {
    const File file = counting_play_routine(1000);
    ASSERT_EQ(player_load_memory(file.data(), int32_t(file.size())), PLAYER_OK);
    std::vector<uint32_t> out(TICK_FRAMES);
    ASSERT_GE(player_render(out.data(), 0), 0);   // set up
    cpu_stop_requested.store(true);
    const uint64_t before = engine_current()->cpu.instructions_executed;
    const int result = player_render(out.data(), TICK_FRAMES);
    cpu_stop_requested.store(false);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(engine_current()->cpu.instructions_executed, before);
    EXPECT_EQ(engine->fault.routine, PLAYBACK_FAULT_PLAY);
    EXPECT_TRUE(engine->fault.stopped);
    EXPECT_EQ(engine->fault.tick, 1u);
    EXPECT_EQ(engine->track, nullptr);
}

// player_render_frames says how many frames it wrote whatever the result:
// all of them in a normal call, none when a request is applied first, and
// those of the good ticks when a later tick fails; the rest of out is not
// written.
TEST_F(EngineTest, RenderFramesReportsTheFramesWrittenInEveryResult) {
    // The play routine counts its calls in $1000 and never returns from the third.
    const File file = sndh_program({0x4E75}, {0x5278, 0x1000,            // addq.w #1,$1000.w
                                              0x0C78, 0x0003, 0x1000,    // cmpi.w #3,$1000.w
                                              0x67FE,                    // beq.s *
                                              0x4E75});
    ASSERT_EQ(player_load_memory(file.data(), int32_t(file.size())), PLAYER_OK);
    constexpr uint32_t UNWRITTEN = 0x12345678u;
    std::vector<uint32_t> out(10 * TICK_FRAMES, UNWRITTEN);
    int32_t written = -5;
    EXPECT_EQ(player_render_frames(out.data(), 100, &written), PLAYER_RENDER_STARTED);
    EXPECT_EQ(written, 100);
    const int32_t pending = engine->pending_count;
    // A request applied at the start of the call: nothing written.
    ASSERT_EQ(player_play_track(engine, 1, -1), 0);
    std::fill(out.begin(), out.end(), UNWRITTEN);
    EXPECT_EQ(player_render_frames(out.data(), 100, &written), PLAYER_RENDER_STARTED);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(out[0], UNWRITTEN);
    // The new set-up renders from its first tick; the third tick runs away.
    EXPECT_EQ(player_render_frames(out.data(), int32_t(out.size()), &written), -1);
    EXPECT_GT(written, pending);
    EXPECT_LT(written, 3 * TICK_FRAMES);
    EXPECT_EQ(std::count(out.begin() + written, out.end(), UNWRITTEN), ptrdiff_t(out.size()) - written);
    EXPECT_EQ(engine->fault.tick, 3u);
    // No track: -1, nothing written; a null count pointer is allowed.
    EXPECT_EQ(player_render_frames(out.data(), 100, &written), -1);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(player_render_frames(out.data(), 100, nullptr), -1);
}
