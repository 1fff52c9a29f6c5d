// Track playback: request handling, set-up, tick timing, render results,
// pass counting, seeking, and routines that never return.
#include <gtest/gtest.h>

#include <vector>

#include "chips/ym2149.h"
#include "player/playback.h"
#include "player/routines.h"
#include "tests/player/engine_programs.h"

namespace {

// Frequently used instructions.
constexpr uint16_t RTS = 0x4E75;
constexpr uint16_t BRA_SELF = 0x60FE;        // bra.s * : never returns

// A program that returns at once from init and play.
std::vector<uint8_t> idle_program() { return entry_program(words({RTS}), words({RTS})); }

// Play adds 1 to D5 and stores D5 at 0x100: registers carry across ticks.
std::vector<uint8_t> counting_program() {
    return entry_program(words({RTS}), words({0x5285 /* addq.l #1,d5 */,
                                              0x21C5, 0x0100 /* move.l d5,$100.w */, RTS}));
}

class Playback : public EngineTest {
protected:
    // The frames of the next tick: one frame computes it, the rest are pending.
    static std::vector<uint32_t> render_tick() {
        std::vector<uint32_t> out(1);
        if (player_render(out.data(), 1) < 0) return {};
        const PlayerEngine* e = engine_current();
        out.resize(size_t(1 + e->pending_count));
        if (e->pending_count > 0 && player_render(out.data() + 1, e->pending_count) < 0) return {};
        return out;
    }

    // A fresh engine for the next case of a table.
    void restart() {
        player_shutdown(engine);
        engine = counting_engine();
        ASSERT_NE(engine, nullptr);
    }
};

TEST(PlaybackTiming, TicksAndFramesFollowTheReplayRate) {
    const struct { int32_t hz, rate; uint32_t cycles; int32_t frames; } cases[] = {
        {50, 44100, 160000, 882}, {60, 44100, 133312, 735}, {100, 44100, 80000, 441},
        {200, 44100, 40000, 220}, {1, 44100, 8000000, 44100}, {300, 44100, 26656, 147},
        {50, 22050, 160000, 441}, {50, 50000, 160000, 1000}, {100, 6000, 80000, 60},
        {0, 44100, 160000, 882}, {303, 44100, 26400, 145},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz at " << c.rate);
        const TickTiming t = playback_tick_timing(c.hz, c.rate);
        EXPECT_EQ(t.cycles_per_tick, c.cycles);
        EXPECT_EQ(t.samples_per_tick, c.frames);
        EXPECT_EQ(t.cycles_per_tick % 32, 0u);
    }
}

// Tracks without a YM-2149 deliver exactly samples_per_tick frames a tick.
// N ticks at R Hz last N x 8,000,000 / R cycles and deliver N x rate / R
// frames: each tick's fraction of a 32-cycle step and of a frame is carried.
TEST_F(Playback, TicksCarryTheirFractionsSoThatTimeAddsUp) {
    const struct { uint32_t hardware; int32_t hz; int32_t rate; } cases[] = {
        {HW_STE_MICROWIRE, 50, 44100}, {HW_STE_MICROWIRE, 303, 44100}, {HW_AMIGA_PAULA, 1000, 44100},
        {HW_AMIGA_PAULA, 10000, 44100}, {HW_YM2149, 303, 44100}, {HW_YM2149, 1000, 48000},
        {HW_YM2149, 10000, 44100}, {HW_YM2149, 960, 22050},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hardware << " at " << c.hz << " Hz, " << c.rate);
        ASSERT_NO_FATAL_FAILURE(restart());
        player_set_sampling_rate(c.rate, engine);
        ASSERT_EQ(attach_tracks(engine, {{.data = idle_program(), .hardware = c.hardware, .replay_hz = c.hz}}), 0);
        ASSERT_EQ(player_render(nullptr, 0), PLAYER_RENDER_STARTED);
        const int64_t ticks = 3 * int64_t(c.hz);  // three seconds
        int64_t frames = 0;
        uint64_t cycles = 0;
        std::vector<uint32_t> out(1);
        for (int64_t t = 0; t < ticks; ++t) {
            ASSERT_GE(player_render(out.data(), 1), 0);
            frames += 1 + engine->pending_count;
            cycles += engine->cycles_per_tick;
            ASSERT_EQ(engine->cycles_per_tick % 32, 0u);
            engine->pending_count = 0;
        }
        EXPECT_NEAR(double(cycles), 24e6, 32.0);
        EXPECT_NEAR(double(frames), 3.0 * c.rate, 1.0);
        EXPECT_EQ(engine->elapsed_ms, uint32_t((ticks - 1) * 1000 / c.hz));
    }
}

TEST_F(Playback, FirstRenderStartsTheTrackAndDeliversItsFrames) {
    ASSERT_EQ(attach_tracks(engine, {{.data = idle_program(), .hardware = HW_STE_MICROWIRE}}), 0);
    std::vector<uint32_t> out(500, 0xDEADBEEF);
    EXPECT_EQ(player_render(out.data(), 500), PLAYER_RENDER_STARTED);
    EXPECT_EQ(engine->track_number, 1);
    EXPECT_NE(out[499], 0xDEADBEEFu) << "the frames of the first tick were not written";
    EXPECT_EQ(engine->pending_count, 882 - 500);
}

TEST_F(Playback, RenderComputesATickOnlyWhenThePendingFramesRunOut) {
    ASSERT_EQ(attach_tracks(engine, {{.data = counting_program(), .hardware = HW_STE_MICROWIRE}}), 0);
    std::vector<uint32_t> out(2000);
    ASSERT_EQ(player_render(out.data(), 0), PLAYER_RENDER_STARTED);
    EXPECT_EQ(player_render(out.data(), 500), 0);
    EXPECT_EQ(engine->pending_count, 382);
    EXPECT_EQ(player_render(out.data(), 382), PLAYER_RENDER_NO_TICK);
    EXPECT_EQ(ram_long(engine, 0x100), 1u);
    EXPECT_EQ(player_render(out.data(), 882 * 2), 0);
    EXPECT_EQ(ram_long(engine, 0x100), 3u) << "play runs once per tick with the registers it left";
    EXPECT_EQ(player_render(out.data(), 0), PLAYER_RENDER_NO_TICK);
}

TEST_F(Playback, BadArgumentsAndMissingTracksReportMinusOne) {
    std::vector<uint32_t> out(16);
    EXPECT_EQ(player_render(out.data(), 16), -1) << "no disk, no track";
    ASSERT_EQ(attach_tracks(engine, {{.data = idle_program()}}), 0);
    EXPECT_EQ(player_render(out.data(), -1), -1);
    EXPECT_EQ(player_render(nullptr, 16), -1);
    EXPECT_EQ(player_render(out.data(), 16), 0);
}

TEST_F(Playback, PlayTrackChecksTheNumberAndKeepsTheRequestOnError) {
    ASSERT_EQ(attach_tracks(engine, {{.data = idle_program()}, {}}), 0);
    const int32_t before = engine->request;
    for (int32_t bad : {-2, 3, 100, -100}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(player_play_track(engine, bad, 1), -1);
        EXPECT_EQ(engine->request, before);
    }
    EXPECT_EQ(player_play_track(engine, 2, 3), 0);
    EXPECT_EQ(engine->request, 2);
    EXPECT_EQ(engine->loops_requested, 3);
    EXPECT_EQ(player_play_track(nullptr, 1, 1), -1);
}

TEST_F(Playback, PassesEndTracksAndTheLastOneStops) {
    ASSERT_EQ(attach_tracks(engine, {{.data = idle_program(), .frames = 100}, {.data = {}, .frames = 3}}), 0);
    ASSERT_EQ(player_play_track(engine, 1, 1), 0);
    std::vector<uint32_t> out(882 * 100);
    EXPECT_EQ(player_render(out.data(), 0), PLAYER_RENDER_STARTED);
    EXPECT_EQ(player_render(out.data(), 882 * 99), 0);
    EXPECT_EQ(player_play_track(engine, -1, 0), 0);
    EXPECT_EQ(player_render(out.data(), 882), PLAYER_RENDER_PASS_DONE);
    EXPECT_EQ(player_play_track(engine, -1, 0), 1) << "passes_done";
    EXPECT_EQ(engine->elapsed_ms, 99u * 20);
    // The next step applies the request for track 2.
    EXPECT_EQ(player_render(out.data(), 10), PLAYER_RENDER_STARTED);
    EXPECT_EQ(engine->track_number, 2);
    EXPECT_EQ(player_render(out.data(), 882 * 3 - 10), PLAYER_RENDER_PASS_DONE);
    EXPECT_EQ(player_render(out.data(), 10), PLAYER_RENDER_STOPPED);
    EXPECT_EQ(engine->track, nullptr);
    EXPECT_EQ(player_render(out.data(), 10), -1);
}

TEST_F(Playback, ATrackWithoutLengthNeverCompletesAPass) {
    ASSERT_EQ(attach_tracks(engine, {{.data = idle_program()}}), 0);
    std::vector<int> results;
    render_frames(882 * 300, &results, 882);
    ASSERT_EQ(results.size(), 300u);
    for (int r : results) EXPECT_EQ(r & PLAYER_RENDER_PASS_DONE, 0);
    EXPECT_EQ(engine->elapsed_ms, 299u * 20);
}

TEST_F(Playback, SeekTargetDiscardsTheTicksBeforeIt) {
    // Play sets YM voice A's volume to the tick number, so every tick sounds different.
    const std::vector<uint8_t> program = entry_program(
        words({0x13FC, 0x0007, 0x00FF, 0x8800, 0x13FC, 0x003E, 0x00FF, 0x8802, RTS}),
        words({0x5285 /* addq.l #1,d5 */, 0x13FC, 0x0008, 0x00FF, 0x8800,
               0x13C5, 0x00FF, 0x8802 /* move.b d5,$ff8802 */, RTS}));
    ASSERT_EQ(attach_tracks(engine, {{.data = program}}), 0);
    const std::vector<uint32_t> first = render_tick();
    const std::vector<uint32_t> second = render_tick();
    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_EQ(attach_tracks(engine, {{.data = program}}), 0);
    ASSERT_EQ(player_render(nullptr, 0), PLAYER_RENDER_STARTED);
    engine->seek_target_ms = 1;
    const std::vector<uint32_t> sought = render_tick();
    EXPECT_EQ(engine->seek_target_ms, -1);
    EXPECT_EQ(sought, second) << "the delivered frames are not those of the second tick";
    EXPECT_NE(sought, first);
}

TEST_F(Playback, SeekFindsTheTrackAndThePosition) {
    ASSERT_EQ(attach_tracks(engine, {{.data = idle_program(), .frames = 100},   // 2,000 ms
                                     {.data = {}, .frames = 50},                          // 1,000 ms
                                     {.data = {}, .frames = 0}}),                          // no length
              0);
    ASSERT_EQ(player_play_track(engine, 1, 1), 0);
    ASSERT_EQ(player_render(nullptr, 0), PLAYER_RENDER_STARTED);
    const struct { int32_t ms; int32_t position; int seeking; int32_t request; int32_t target; } cases[] = {
        {1, 0, 1, 0, 1},            // inside the playing track, ahead of it
        {2500, 2000, 1, 2, 500},    // the second track
        {2000, 2000, 0, 2, -1},     // the second track's start
        {3000, -1, -1, 0, -1},      // beyond the disk (the third track has no length)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        engine->request = 0;
        engine->seek_target_ms = -1;
        int seeking = -1;
        EXPECT_EQ(player_seek(c.ms, &seeking), c.position);
        EXPECT_EQ(seeking, c.seeking);
        EXPECT_EQ(engine->request, c.request);
        EXPECT_EQ(engine->seek_target_ms, c.target);
    }
    // Once the last pass stopped the engine, a seek to 1 ms starts track 1 again.
    engine->request = 0;
    engine->track = nullptr;
    engine->track_number = 0;
    int seeking = 0;
    EXPECT_EQ(player_seek(1, &seeking), 0);
    EXPECT_EQ(seeking, 1);
    EXPECT_EQ(engine->request, 1);
    EXPECT_EQ(engine->seek_target_ms, 1);
    engine->loops_requested = -1;
    EXPECT_EQ(player_seek(1, nullptr), -1) << "endless play: every track ends where it starts";
}

TEST_F(Playback, SetUpFailuresLeaveNoTrack) {
    const struct { const char* name; TrackSpec track; } cases[] = {
        {"routine name in another case", {.data = idle_program(), .replay = "FC13_14"}},
        {"unknown routine", {.data = idle_program(), .replay = "nothing"}},
        {"data beyond the end of RAM", {.data = std::vector<uint8_t>(0x200, 0x4E), .load_address = CPU_RAM_SIZE - 0x100}},
        {"load address outside RAM", {.data = idle_program(), .load_address = CPU_RAM_SIZE + 0x10000}},
        {"init never returns", {.data = entry_program(words({BRA_SELF}), words({RTS}))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(restart());
        ASSERT_EQ(attach_tracks(engine, {c.track}), 0);
        std::vector<uint32_t> out(100);
        EXPECT_EQ(player_render(out.data(), 100), -1);
        EXPECT_EQ(engine->track, nullptr);
        EXPECT_EQ(engine->track_number, 0);
        EXPECT_EQ(player_render(out.data(), 100), -1) << "stays without a track";
    }
}

TEST_F(Playback, APlayRoutineThatNeverReturnsEndsTheTrack) {
    ASSERT_EQ(attach_tracks(engine, {{.data = entry_program(words({RTS}), words({BRA_SELF}))}}), 0);
    std::vector<uint32_t> out(2000);
    EXPECT_EQ(player_render(out.data(), 2000), -1);
    EXPECT_EQ(engine->track, nullptr);
    EXPECT_EQ(player_render(out.data(), 2000), -1);
    // A new request starts the track again.
    ASSERT_EQ(player_play_track(engine, 1, -1), 0);
    EXPECT_EQ(player_render(out.data(), 0), PLAYER_RENDER_STARTED);
}

TEST_F(Playback, InitReceivesTheRegisterContract) {
    // init stores D0, D1, D2, A0 and A7 at 0x100-0x113.
    const std::vector<uint8_t> program = entry_program(
        words({0x21C0, 0x0100, 0x21C1, 0x0104, 0x21C2, 0x0108, 0x21C8, 0x010C, 0x21CF, 0x0110, RTS}),
        words({RTS}));
    const struct { uint32_t hardware; uint32_t d1; } cases[] = {
        {HW_YM2149, 1}, {HW_YM2149 | HW_STE_MICROWIRE, 0}, {HW_AMIGA_PAULA, 1}, {HW_STE_MICROWIRE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hardware);
        ASSERT_NO_FATAL_FAILURE(restart());
        ASSERT_EQ(attach_tracks(engine, {{.data = program, .hardware = c.hardware, .subsong = 7}}), 0);
        ASSERT_EQ(player_render(nullptr, 0), PLAYER_RENDER_STARTED);
        EXPECT_EQ(ram_long(engine, 0x100), 7u);
        EXPECT_EQ(ram_long(engine, 0x104), c.d1);
        EXPECT_EQ(ram_long(engine, 0x108), uint32_t(program.size()));
        EXPECT_EQ(ram_long(engine, 0x10C), 0x8000u);
        EXPECT_EQ(ram_long(engine, 0x110), PLAYBACK_STACK_TOP - 4) << "A7 after the reserved return slot";
        EXPECT_EQ(engine->cpu.pc, 0x8000u + 8) << "play entry loaded";
    }
}

TEST_F(Playback, LowMemoryAndUnsetVectorsReturnAtOnce) {
    // init: D0 = 0x1234; stack pointer to 0x100; push a GEMDOS function
    // number (Cconws, not served), TRAP #1, drop it; TRAP #2 (no handler);
    // a line-A, a line-F and the illegal opcode (stepped over); stack
    // pointer to 0x104, D0 to 0x108, Malloc(16) to 0x10C.
    const std::vector<uint8_t> program = entry_program(
        words({0x203C, 0x0000, 0x1234,                  // move.l #$1234,d0
               0x21CF, 0x0100,                          // move.l sp,$100.w
               0x3F3C, 0x0009, 0x4E41, 0x548F,          // move.w #9,-(sp); trap #1; addq.l #2,sp
               0x4E42,                                  // trap #2
               0xA00A, 0xF123, 0x4AFC,                  // line A, line F, illegal
               0x21CF, 0x0104, 0x21C0, 0x0108,          // move.l sp,$104.w; move.l d0,$108.w
               0x2F3C, 0x0000, 0x0010, 0x3F3C, 0x0048,  // move.l #16,-(sp); move.w #$48,-(sp)
               0x4E41, 0x5C8F, 0x21C0, 0x010C,          // trap #1; addq.l #6,sp; move.l d0,$10c.w
               RTS}),
        words({RTS}));
    ASSERT_EQ(attach_tracks(engine, {{.data = program}}), 0);
    ASSERT_EQ(player_render(nullptr, 0), PLAYER_RENDER_STARTED);
    EXPECT_EQ(ram_long(engine, 0x104), ram_long(engine, 0x100)) << "stack restored";
    EXPECT_EQ(ram_long(engine, 0x108), 0x1234u) << "unserved calls change nothing";
    const uint32_t block = ram_long(engine, 0x10C);
    EXPECT_EQ(block, GEMDOS_HEAP_TOP - 16) << "Malloc from the top of the free RAM";
    // Addresses 0-7 hold the ROM's first bytes, the RTE is at 0x30 and the
    // processor's vectors point to it by its address in the ROM; the opcode
    // exceptions step over their opcode through the handler behind it.
    EXPECT_EQ(ram_long(engine, 0), 0x602E0206u);
    EXPECT_EQ(ram_long(engine, 4), 0x00E00030u);
    EXPECT_EQ(engine->ram[0x30] * 256 + engine->ram[0x31], 0x4E73);
    for (uint32_t vector : {0x10u, 0x28u, 0x2Cu}) {
        EXPECT_EQ(ram_long(engine, vector), 0x00E00000u + LOWMEM_TOS_SKIP_OPCODE_ADDRESS);
    }
    EXPECT_EQ(ram_long(engine, LOWMEM_TOS_SKIP_OPCODE_ADDRESS), 0x54AF0002u);
    EXPECT_EQ(ram_long(engine, 0xB8), XBIOS_ADDRESS);
    EXPECT_EQ(ram_long(engine, 0x84), GEMDOS_HANDLER_ADDRESS);
    EXPECT_EQ(ram_long(engine, 0x88), 0x00E00000u + LOWMEM_RTE_ADDRESS);
    EXPECT_EQ(ram_long(engine, 0x08), 0x00E00000u + LOWMEM_RTE_ADDRESS);
    EXPECT_EQ(ram_long(engine, 0x70), 0x00E00000u + LOWMEM_RTE_ADDRESS);
    EXPECT_EQ(engine->ram[0x41A] * 256 + engine->ram[0x41B], 0x0010);
    EXPECT_EQ(ram_long(engine, GEMDOS_HEAP_ADDRESS + 4), (0x8000u + uint32_t(program.size()) + 3) & ~3u)
        << "the free RAM starts behind the music data";
}

TEST_F(Playback, TracksThatNeedTheSteFindItInTheCookieJar) {
    // init copies the cookie jar pointer and the jar's first cookie to 0x100.
    const std::vector<uint8_t> program = entry_program(
        words({0x21F8, 0x05A0, 0x0100,          // move.l $5a0.w,$100.w
               0x2078, 0x05A0,                  // movea.l $5a0.w,a0
               0x21D8, 0x0104, 0x21D8, 0x0108,  // move.l (a0)+,$104.w; move.l (a0)+,$108.w
               RTS}),
        words({RTS}));
    const struct { uint32_t hardware; uint32_t jar, id, value; } cases[] = {
        {HW_YM2149 | HW_STE_MICROWIRE, LOWMEM_COOKIE_JAR, 0x5F4D4348, 0x00010000},
        {HW_STE_MICROWIRE, LOWMEM_COOKIE_JAR, 0x5F4D4348, 0x00010000},
        {HW_YM2149, 0, 0x602E0206, 0x00E00030},   // no jar: A0 reads from 0, the ROM's first bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hardware);
        ASSERT_NO_FATAL_FAILURE(restart());
        ASSERT_EQ(attach_tracks(engine, {{.data = program, .hardware = c.hardware}}), 0);
        ASSERT_EQ(player_render(nullptr, 0), PLAYER_RENDER_STARTED);
        EXPECT_EQ(ram_long(engine, 0x100), c.jar);
        EXPECT_EQ(ram_long(engine, 0x104), c.id);
        EXPECT_EQ(ram_long(engine, 0x108), c.value);
    }
}

TEST_F(Playback, SixtyHertzStTracksSwitchTheShifterBeforeInit) {
    // init copies the Shifter's sync byte to 0x100.
    const std::vector<uint8_t> program =
        entry_program(words({0x11F8, 0x820A, 0x0100 /* move.b $ff820a.w,$100.w */, RTS}), words({RTS}));
    const struct { int32_t hz; uint8_t sync; } cases[] = {{60, 0xFC}, {50, 0xFE}, {100, 0xFE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        ASSERT_NO_FATAL_FAILURE(restart());
        ASSERT_EQ(attach_tracks(engine, {{.data = program, .replay_hz = c.hz}}), 0);
        ASSERT_EQ(player_render(nullptr, 0), PLAYER_RENDER_STARTED);
        EXPECT_EQ(engine->ram[0x100], c.sync);
    }
}

TEST_F(Playback, FramesPerTickFollowTheHardware) {
    const struct { uint32_t hardware; int32_t hz; int32_t frames; } cases[] = {
        {HW_AMIGA_PAULA, 50, 882}, {HW_AMIGA_PAULA, 100, 441}, {HW_STE_MICROWIRE, 200, 220},
        {HW_YM2149, 50, 882}, {HW_YM2149 | HW_STE_MICROWIRE, 50, 882},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hardware << " at " << c.hz);
        ASSERT_NO_FATAL_FAILURE(restart());
        ASSERT_EQ(attach_tracks(engine, {{.data = idle_program(), .hardware = c.hardware, .replay_hz = c.hz}}), 0);
        ASSERT_EQ(player_render(nullptr, 0), PLAYER_RENDER_STARTED);
        std::vector<uint32_t> out(1);
        ASSERT_EQ(player_render(out.data(), 1), 0);
        // The YM-2149 may deliver a frame more or less as its resampler carries over.
        EXPECT_NEAR(engine->pending_count + 1, c.frames, (c.hardware & HW_YM2149) ? 1 : 0);
        // Without the YM-2149 (whose DC blocker settles at first) an idle track is silent.
        if (!(c.hardware & HW_YM2149)) {
            EXPECT_EQ(peak_to_peak(render_frames(c.frames * 4), 0), 0);
        }
    }
}

}  // namespace
