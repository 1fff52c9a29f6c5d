// The built-in 68000 routines: the routine table, the TRAP #14 handler run
// on the CPU against a recording MFP page, and the SNDH/ICE wrapper's own
// depacker checked on round trips through our ICE packer.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "player/playback.h"
#include "player/routines.h"
#include "tests/player/engine_programs.h"
#include "tests/support.h"
#include "tools/icepack/icepack.h"

// The 68000 these tests drive.
namespace {
CpuState cpu;
}  // namespace

namespace {

TEST(RoutineTable, NamesMatchExactly) {
    const struct { const char* name; bool found; } cases[] = {
        {"sndh_ice", true}, {"SNDH_ICE", false}, {"FC13_14", false}, {"sndh_ice ", false},
        {"", false}, {nullptr, false}, {"xbios", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        const ReplayRoutine* r = player_find_routine(c.name);
        EXPECT_EQ(r != nullptr, c.found);
        if (r) {
            EXPECT_STREQ(r->routine_name, c.name);
        }
    }
    for (int i = 0; i < player_routine_count(); ++i) {
        const ReplayRoutine* r = player_routine_at(i);
        ASSERT_NE(r, nullptr);
        SCOPED_TRACE(r->routine_name);
        EXPECT_EQ(player_find_routine(r->routine_name), r);
        // Every entry (init, exit, play) is a BRA.W.
        for (uint32_t entry : {ROUTINE_INIT, ROUTINE_EXIT, ROUTINE_PLAY})
            EXPECT_EQ(r->code[entry] * 256 + r->code[entry + 1], 0x6000) << entry;
    }
    EXPECT_EQ(player_find_routine("sndh_ice")->code_size, 420u);
    // The TRAP #1 handler sits where the engine points its vector: behind
    // the TRAP #14 handler and the two heap longs, starting with CMP.W #n,6(SP).
    ASSERT_GT(xbios_routine.code_size, GEMDOS_HANDLER_ADDRESS - XBIOS_ADDRESS + 2);
    const uint8_t* gemdos = xbios_routine.code + (GEMDOS_HANDLER_ADDRESS - XBIOS_ADDRESS);
    EXPECT_EQ(gemdos[0] * 256 + gemdos[1], 0x0C6F);
}

// --- TRAP #14 on a bare CPU ---------------------------------------------------

// The MFP page as storage that records every byte written, in order.
struct MfpRecorder {
    uint8_t regs[256];
    std::vector<std::pair<uint32_t, uint32_t>> writes;
};
MfpRecorder recorder;

uint32_t rec_read_byte(uint32_t address, uint32_t) { return recorder.regs[address & 0xFF]; }
uint32_t rec_read_word(uint32_t address, uint32_t c) {
    return rec_read_byte(address, c) << 8 | rec_read_byte(address + 1, c);
}
uint32_t rec_read_long(uint32_t address, uint32_t c) {
    return rec_read_word(address, c) << 16 | rec_read_word(address + 2, c);
}
void rec_write_byte(uint32_t address, uint32_t value, uint32_t) {
    recorder.regs[address & 0xFF] = uint8_t(value);
    recorder.writes.emplace_back(address & 0xFFFFFF, value & 0xFF);
}
void rec_write_word(uint32_t address, uint32_t value, uint32_t c) {
    rec_write_byte(address, value >> 8, c);
    rec_write_byte(address + 1, value, c);
}
void rec_write_long(uint32_t address, uint32_t value, uint32_t c) {
    rec_write_word(address, value >> 16, c);
    rec_write_word(address + 2, value, c);
}

IoPlugin recorder_plugin = {
    .next = nullptr, .chip = nullptr, .name = "MFP recorder", .addr_lo = 0xFFFFFA00, .addr_hi = 0xFFFFFAFF,
    .read_byte = io_read_of<rec_read_byte>, .read_word = io_read_of<rec_read_word>, .read_long = io_read_of<rec_read_long>,
    .write_byte = io_write_of<rec_write_byte>, .write_word = io_write_of<rec_write_word>, .write_long = io_write_of<rec_write_long>,
    .interrupt = io_interrupt_none, .next_interrupt = io_next_interrupt_none,
    .adjust_cycle = io_adjust_none, .reset = nullptr,
};

constexpr uint32_t CALLER = 0x1000;   // pushes the argument block, TRAP #14, RTS
constexpr uint32_t GEMDOS_CALLER = 0x1100;   // the same with TRAP #1
constexpr uint32_t ARGS = 0x2000;     // function word, then 10 bytes of arguments

class XbiosHandler : public ::testing::Test {
protected:
    void SetUp() override {
        ram.assign(CPU_RAM_ALLOC, 0);
        ASSERT_EQ(cpu_attach_memory(cpu, ram.data()), 0);
        recorder = MfpRecorder{};
        cpu_attach_plugin(cpu, &recorder_plugin);
        put(0xB8, {0x0000, 0x0600});
        put(0x84, {0x0000, uint16_t(GEMDOS_HANDLER_ADDRESS)});
        std::memcpy(ram.data() + XBIOS_ADDRESS, xbios_routine.code, xbios_routine.code_size);
        put(CALLER, {0x2F38, ARGS + 8,    // move.l $2008.w,-(sp)
                     0x2F38, ARGS + 4,    // move.l $2004.w,-(sp)
                     0x3F38, ARGS + 2,    // move.w $2002.w,-(sp)
                     0x3F38, ARGS,        // move.w $2000.w,-(sp)
                     0x4E4E,              // trap #14
                     0x4FEF, 0x000C,      // lea 12(sp),sp
                     0x4E75});            // rts
        std::memcpy(ram.data() + GEMDOS_CALLER, ram.data() + CALLER, 32);
        ram[GEMDOS_CALLER + 17] = 0x41;   // trap #1
    }
    void TearDown() override {
        cpu_detach_plugins(cpu);
        cpu = CpuState{};
    }
    void put(uint32_t address, std::initializer_list<uint16_t> list) {
        const std::vector<uint8_t> bytes = words(list);
        std::memcpy(ram.data() + address, bytes.data(), bytes.size());
    }
    // Calls function with the argument words; the registers start as 0x1000 * (n + 1).
    void call(uint16_t function, std::initializer_list<uint16_t> args, uint32_t caller = CALLER) {
        std::vector<uint16_t> block = {function};
        block.insert(block.end(), args.begin(), args.end());
        block.resize(6, 0);
        for (size_t i = 0; i < block.size(); ++i) {
            ram[ARGS + 2 * i] = uint8_t(block[i] >> 8);
            ram[ARGS + 2 * i + 1] = uint8_t(block[i]);
        }
        for (int i = 0; i < 8; ++i) cpu.d[i] = 0x1000u * uint32_t(i + 1);
        for (int i = 0; i < 7; ++i) cpu.a[i] = 0x1000u * uint32_t(i + 9);
        cpu.a[7] = 0x7FFF0;
        cpu.pc = caller;
        cpu.sr = 0x2300;
        before = cpu;
        ASSERT_EQ(cpu_run_routine(cpu, 0), CPU_RUN_OK);
    }
    uint32_t ram_long_at(uint32_t a) const {
        return be32_at(ram, a);
    }
    void expect_registers_kept(int except = -1) const {
        for (int i = 0; i < 15; ++i) {
            const uint32_t now = i < 8 ? cpu.d[i] : cpu.a[i - 8];
            const uint32_t was = i < 8 ? before.d[i] : before.a[i - 8];
            if (i != except) {
                EXPECT_EQ(now, was) << "register " << i;
            }
        }
        EXPECT_EQ(cpu.a[7], before.a[7]);
    }
    std::vector<uint8_t> ram;
    CpuState before{};
};

TEST_F(XbiosHandler, XbtimerProgramsTheTimerItNames) {
    const struct {
        uint16_t timer, control, data;
        uint8_t vr, old_control;
        uint32_t vector_address, data_reg, control_reg;
        uint8_t stopped, final_control;
    } cases[] = {
        // timer C keeps timer D's low nibble
        {2, 0x15, 0x60, 0x40, 0x0A, 0x114, 0xFFFA23, 0xFFFA1D, 0x0A, 0x5A},
        // timer D keeps timer C's high nibble
        {3, 0x17, 0x20, 0x40, 0xA5, 0x110, 0xFFFA25, 0xFFFA1D, 0xA0, 0xA7},
        // timer A: the whole control byte; the vector register's low bits do not count
        {0, 0x07, 48, 0x48, 0x33, 0x134, 0xFFFA1F, 0xFFFA19, 0x00, 0x07},
        // timer 5 is timer B (modulo 4); only the control value's low byte is used
        {5, 0x0108, 0x0177, 0x50, 0x11, 0x160, 0xFFFA21, 0xFFFA1B, 0x00, 0x08},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timer);
        recorder.regs[0x17] = c.vr;
        recorder.regs[c.control_reg & 0xFF] = c.old_control;
        recorder.writes.clear();
        std::memset(ram.data() + 0x100, 0, 0x100);
        call(0x1F, {c.timer, c.control, c.data, 0x0012, 0x3456});
        EXPECT_EQ(ram_long_at(c.vector_address), 0x00123456u);
        const std::vector<std::pair<uint32_t, uint32_t>> expected = {
            {c.control_reg, c.stopped}, {c.data_reg, c.data & 0xFFu}, {c.control_reg, c.final_control}};
        EXPECT_EQ(recorder.writes, expected) << "stop, data, start: in this order and nothing else";
        EXPECT_EQ(recorder.regs[0x07], 0) << "IERA untouched";
        expect_registers_kept();
    }
}

TEST_F(XbiosHandler, SupexecCallsTheRoutineAndRestoresTheRegisters) {
    put(0x3000, {0x21FC, 0xCAFE, 0xBABE, 0x0100,   // move.l #$cafebabe,$100.w
                 0x7000, 0x7E00, 0x91C8,           // moveq #0,d0; moveq #0,d7; suba.l a0,a0
                 0x4E75});
    call(0x26, {0x0000, 0x3000});
    EXPECT_EQ(ram_long_at(0x100), 0xCAFEBABEu);
    expect_registers_kept();
}

TEST_F(XbiosHandler, KbdvbaseGivesNineVectorsToAnRts) {
    call(0x22, {});
    const uint32_t table = cpu.d[0];
    EXPECT_GE(table, XBIOS_ADDRESS);
    EXPECT_LE(table + 36, XBIOS_ADDRESS + xbios_routine.code_size);
    for (uint32_t i = 0; i < 9; ++i) {
        const uint32_t target = ram_long_at(table + 4 * i);
        EXPECT_GE(target, XBIOS_ADDRESS);
        EXPECT_LT(target, XBIOS_ADDRESS + xbios_routine.code_size);
        EXPECT_EQ(ram[target] * 256 + ram[target + 1], 0x4E75) << "vector " << i;
    }
    expect_registers_kept(0);
}

TEST_F(XbiosHandler, IorecGivesAFixedRecord) {
    call(0x0E, {0});
    const uint32_t record = cpu.d[0];
    EXPECT_GE(record, XBIOS_ADDRESS);
    EXPECT_LE(record + 14, XBIOS_ADDRESS + xbios_routine.code_size);
    const uint32_t buffer = ram_long_at(record);
    EXPECT_GE(buffer, XBIOS_ADDRESS);
    EXPECT_LE(buffer + 4, XBIOS_ADDRESS + xbios_routine.code_size);
    const uint16_t expected[] = {4, 0, 0, 0, 3};   // size, head, tail, low and high marks
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ram[record + 4 + 2 * i] * 256 + ram[record + 5 + 2 * i], expected[i]);
    expect_registers_kept(0);
}

TEST_F(XbiosHandler, OtherFunctionsReturnAtOnce) {
    for (uint16_t function : {0x00, 0x25, 0x27, 0x1E, 0xFFFF}) {
        SCOPED_TRACE(function);
        recorder.writes.clear();
        call(function, {0x0000, 0x3000});
        EXPECT_TRUE(recorder.writes.empty());
        expect_registers_kept();
    }
}

TEST_F(XbiosHandler, GemdosMallocHandsOutRamFromTheTopDown) {
    const uint32_t top = 0x7C000, floor = 0x20000;
    put(GEMDOS_HEAP_ADDRESS, {uint16_t(top >> 16), uint16_t(top), uint16_t(floor >> 16), uint16_t(floor)});
    const struct { const char* what; uint16_t function; uint16_t hi, lo; uint32_t d0; } steps[] = {
        {"Malloc 4 KiB", 0x48, 0x0000, 0x1000, 0x7B000},
        {"Malloc 3 bytes rounds to 4", 0x48, 0x0000, 0x0003, 0x7AFFC},
        {"Mxalloc", 0x44, 0x0000, 0x0100, 0x7AEFC},
        {"Malloc -1: free bytes", 0x48, 0xFFFF, 0xFFFF, 0x7AEFC - floor},
        {"Malloc beyond the free RAM", 0x48, 0x0005, 0xB000, 0},
        {"Malloc of a huge size", 0x48, 0x7FFF, 0xFFFF, 0},
        {"Mfree", 0x49, 0x0007, 0xB000, 0},
        {"Malloc of exactly what is left", 0x48, 0x0005, 0xAEFC, floor},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        call(s.function, {s.hi, s.lo, 0x0003}, GEMDOS_CALLER);
        EXPECT_EQ(cpu.d[0], s.d0);
        expect_registers_kept(0);
    }
    call(0x30, {0, 0}, GEMDOS_CALLER);   // Sversion: not served
    expect_registers_kept();
}

// --- the SNDH/ICE wrapper ---------------------------------------------------

// A music program: init stores A0 at 0x104 and D0 at 0x108; play adds 1 to 0x100.
std::vector<uint8_t> music_program() {
    return entry_program(words({0x21C8, 0x0104, 0x21C0, 0x0108, 0x4E75}),
                         words({0x52B8, 0x0100 /* addq.l #1,$100.w */, 0x4E75}));
}

class SndhIceWrapper : public EngineTest {};

// Plain music runs where TOS would load it; music too large to have as much
// RAM again behind it there stays right behind the wrapper.
TEST_F(SndhIceWrapper, PlainMusicRunsWhereTosLoadsIt) {
    const uint32_t behind_wrapper = DISK_DEFAULT_LOAD_ADDRESS + ((player_find_routine("sndh_ice")->code_size + 1) & ~1u);
    const struct { size_t padding; uint32_t at; } cases[] = {
        {0, PLAYBACK_SNDH_MUSIC_ADDRESS},
        {100'000, PLAYBACK_SNDH_MUSIC_ADDRESS},
        {(PLAYBACK_SNDH_MUSIC_END - PLAYBACK_SNDH_MUSIC_ADDRESS) / 2, behind_wrapper},
        {600'000, behind_wrapper},   // larger than the 512 KiB of the first STs
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.padding);
        std::vector<uint8_t> music = music_program();
        music.resize(music.size() + c.padding);
        player_shutdown(engine);
        engine = counting_engine();
        ASSERT_NE(engine, nullptr);
        ASSERT_EQ(attach_tracks(engine, {{.data = music, .replay = "sndh_ice", .subsong = 3}}), 0);
        ASSERT_EQ(player_render(nullptr, 0), PLAYER_RENDER_STARTED);
        EXPECT_EQ(ram_long(engine, 0x104), c.at);
        EXPECT_EQ(playback_data_address(*engine->track), c.at);
        EXPECT_EQ(ram_long(engine, 0x108), 3u);
        render_frames(882 * 5, nullptr, 882);
        EXPECT_NEAR(double(ram_long(engine, 0x100)), 5.0, 1.0);
    }
}

TEST_F(SndhIceWrapper, UnpacksIcePackedMusicIn68000Code) {
    std::mt19937 rng(7);
    auto random_bytes = [&](size_t n) {
        std::vector<uint8_t> v(n);
        for (auto& b : v) b = uint8_t(rng());
        return v;
    };
    std::string text;
    while (text.size() < 30000) text += "the quick brown fox jumps over the lazy dog " + std::to_string(text.size() % 97);
    const struct { const char* name; std::vector<uint8_t> payload; bool picture; } cases[] = {
        {"incompressible", random_bytes(5000), false},
        {"text", std::vector<uint8_t>(text.begin(), text.end()), false},
        {"long runs of one byte", std::vector<uint8_t>(70000, 0x55), false},
        {"picture step", random_bytes(0x3C10 * 8 + 100), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> music = music_program();
        music.insert(music.end(), c.payload.begin(), c.payload.end());
        IcePackOptions options;
        if (c.picture) options.picture_groups = icepack_picture_groups_for(music.size());
        std::vector<uint8_t> packed;
        ASSERT_EQ(icepack_pack(music.data(), music.size(), options, &packed), ICEPACK_OK);
        player_shutdown(engine);
        engine = counting_engine();
        ASSERT_NE(engine, nullptr);
        ASSERT_EQ(attach_tracks(engine, {{.data = packed, .replay = "sndh_ice", .subsong = 2}}), 0);
        ASSERT_EQ(player_render(nullptr, 0), PLAYER_RENDER_STARTED);
        // The packed file lies below the music's address, so that it unpacks
        // there, unless it is too large for the room below; then it lies
        // behind the wrapper and unpacks behind itself.
        const uint32_t below = (uint32_t(packed.size()) & ~1u) + 16;
        const uint32_t behind_wrapper =
            DISK_DEFAULT_LOAD_ADDRESS + ((player_find_routine("sndh_ice")->code_size + 1) & ~1u);
        const bool fits = behind_wrapper + below <= PLAYBACK_SNDH_MUSIC_ADDRESS;
        EXPECT_EQ(fits, !c.picture) << "the picture case is the large one";
        const uint32_t packed_at = fits ? PLAYBACK_SNDH_MUSIC_ADDRESS - below : behind_wrapper;
        const uint32_t expected_at = packed_at + below;
        EXPECT_EQ(playback_data_address(*engine->track), packed_at);
        EXPECT_EQ(ram_long(engine, 0x104), expected_at) << "music address";
        EXPECT_EQ(ram_long(engine, 0x108), 2u) << "D0 reaches the music's init";
        ASSERT_LE(expected_at + music.size(), CPU_RAM_SIZE);
        EXPECT_EQ(std::memcmp(engine->ram + expected_at, music.data(), music.size()), 0) << "unpacked bytes differ";
        render_frames(882 * 3, nullptr, 882);
        EXPECT_NEAR(double(ram_long(engine, 0x100)), 3.0, 1.0) << "play goes through the wrapper";
    }
}

}  // namespace
