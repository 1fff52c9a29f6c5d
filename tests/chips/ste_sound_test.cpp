// STE DMA sound and MicroWire: the register page through the bus, the
// control rewind, MicroWire transfers reaching the mixer setting, and the
// frames ste_mix builds from RAM and the YM-2149 samples.
#include "chips/ste_sound.h"

#include <gtest/gtest.h>

#include "chips/mfp68901.h"

#include <climits>
#include <iterator>
#include <vector>

// The chips these tests drive.
namespace {
SteState ste;
IoPlugin ste_plugin = ste_io_plugin(ste);
MfpState mfp;
IoPlugin mfp_plugin = mfp_io_plugin(mfp);
}  // namespace

// The 68000 these tests drive.
namespace {
CpuState cpu;
}  // namespace

namespace {

constexpr uint32_t STE = 0xFFFF8900;
constexpr uint32_t CONTROL = 0x01, COUNTER_HIGH = 0x09, MODE = 0x21, MW_DATA = 0x22, MW_MASK = 0x24;
constexpr uint32_t MONO = 0x80;

int16_t left(uint32_t frame) { return int16_t(frame & 0xFFFF); }
int16_t right(uint32_t frame) { return int16_t(frame >> 16); }

class Ste : public ::testing::Test {
protected:
    void SetUp() override {
        ram_.assign(CPU_RAM_ALLOC, 0);
        ASSERT_EQ(cpu_attach_memory(cpu, ram_.data()), 0);
        cpu_attach_plugin(cpu, &ste_plugin);
        cpu_reset(cpu);
        // At 12,516 Hz a 12,516 Hz stream steps one byte per mono frame and
        // two per stereo frame.
        ste_set_sampling_rate(ste, 12'516);
    }
    void TearDown() override { cpu_detach_plugins(cpu); }

    static void write(uint32_t offset, uint32_t value) { bus_write_byte(cpu, STE + offset, value); }
    static uint32_t read(uint32_t offset) { return bus_read_byte(cpu, STE + offset); }
    static void set_frame(uint32_t start, uint32_t end) {
        for (int i = 0; i < 3; ++i) {
            write(0x03 + 2 * i, (start >> (16 - 8 * i)) & 0xFF);
            write(0x0F + 2 * i, (end >> (16 - 8 * i)) & 0xFF);
        }
    }
    static uint32_t counter() {
        return (read(COUNTER_HIGH) << 16) | (read(COUNTER_HIGH + 2) << 8) | read(COUNTER_HIGH + 4);
    }
    static void microwire(uint32_t mask, uint32_t data) {
        bus_write_word(cpu, STE + MW_MASK, mask);
        bus_write_word(cpu, STE + MW_DATA, data);
    }
    // DMA frames over a zero YM signal.
    std::vector<uint32_t> mix(int count) {
        std::vector<uint32_t> frames(size_t(count), 0);
        ste_mix(ste, frames.data(), count, ram_.data());
        return frames;
    }
    // The mixer setting, told apart by the loudness of one DMA sample of 64.
    int mixer_setting() {
        const std::vector<uint8_t> keep = ram_;
        ram_[0x100] = 64;
        set_frame(0x100, 0x101);
        write(MODE, MONO | 1);
        write(CONTROL, 1);
        const int16_t v = left(mix(1)[0]);
        write(CONTROL, 0);
        ram_ = keep;
        switch (v) {
        case 64 * 4'135 >> 10: return 0;
        case 64 * 64: return 1;
        case 64 * 256: return 2;
        default: return -1;
        }
    }

    std::vector<uint8_t> ram_;
};

TEST_F(Ste, PluginRecordServesPage89) {
    EXPECT_STREQ(ste_plugin.name, "STE-MicroWire");
    EXPECT_EQ(ste_plugin.addr_lo, 0xFFFF8900u);
    EXPECT_EQ(ste_plugin.addr_hi, 0xFFFF8925u);
    EXPECT_EQ(ste_plugin.interrupt(ste_plugin.chip, 0, 160'256), nullptr);
    bus_write_byte(cpu, 0x00FF8903, 0x12);
    EXPECT_EQ(read(0x03), 0x12u);
}

TEST_F(Ste, RegisterPageStoresWhatTheHardwareKeeps) {
    constexpr struct { uint32_t offset; bool stored; } cases[] = {
        {0x00, false}, {0x02, false}, {0x03, true},  {0x04, false}, {0x07, true},
        {0x0F, true},  {0x13, true},  {0x15, true},  {0x1E, false}, {0x20, false},
        {0x21, true},  {0x22, true},  {0x24, true},  {0x25, true},  {0x26, true},
        {0x30, true},  {0x3F, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.offset);
        write(c.offset, 0x5A);
        EXPECT_EQ(read(c.offset), c.stored ? 0x5Au : 0u);
    }
    EXPECT_EQ(bus_read_word(cpu, STE + 0x24), 0x5A5Au);
    EXPECT_EQ(bus_read_long(cpu, STE + 0x02), 0x005A0000u);
    EXPECT_EQ(read(0x40 + 0x03), 0x5Au);  // the page repeats every 64 bytes
}

TEST_F(Ste, ControlWriteRewindsToTheFrameStart) {
    set_frame(0x012345, 0x023456);
    EXPECT_EQ(counter(), 0u);
    for (uint32_t value : {0x03u, 0xFFu, 0x00u, 0x02u}) {
        SCOPED_TRACE(value);
        write(CONTROL, value);
        EXPECT_EQ(read(CONTROL), value & 3);
        EXPECT_EQ(counter(), 0x012345u);
        EXPECT_EQ(ste_dma_playing(ste), (value & 1) != 0);
    }
    // The counter is read-only.
    for (uint32_t offset : {0x09u, 0x0Bu, 0x0Du}) write(offset, 0x77);
    EXPECT_EQ(counter(), 0x012345u);
    bus_write_word(cpu, STE + 0x00, 0x0001);  // the word write of a replay
    EXPECT_TRUE(ste_dma_playing(ste));
}

TEST_F(Ste, MicroWireTransfersReachTheMixer) {
    constexpr struct { uint32_t mask, data; int mixer; } cases[] = {
        {0x07FF, 0x0402, 2},  // mixer: DMA full, YM off
        {0x07FF, 0x0400, 0},
        {0x07FF, 0x0401, 1},
        {0x07FF, 0x0403, 1},  // setting 3 does not exist
        {0x07FF, 0x04E8, 1},  // master volume: no effect on the mixer
        {0xFFE0, 0x8040, 2},  // the same bits already at the top
        {0x7FF0, 0x4020, 2},
        {0x07FF, 0x0002, 1},  // device address 0: not the LMC1992
        {0x07FF, 0x0602, 1},  // device address 3
        {0x0003, 0x0002, 1},  // no nine command bits under the mask
        {0x0000, 0x0402, 1},
        {0x07FB, 0x0402, 1},  // a gap in the mask: only eight bits in one run
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mask << " " << c.data);
        cpu_reset(cpu);
        EXPECT_EQ(mixer_setting(), 1);
        microwire(c.mask, c.data);
        EXPECT_EQ(mixer_setting(), c.mixer);
    }
}

TEST_F(Ste, OnlyTheLowDataByteSendsTheCommand) {
    bus_write_word(cpu, STE + MW_MASK, 0x07FF);
    write(MW_DATA + 1, 0x02);  // data 0x0002: not the LMC1992
    write(MW_DATA, 0x04);      // data 0x0402, not yet sent
    EXPECT_EQ(mixer_setting(), 1);
    write(MW_DATA + 1, 0x02);
    EXPECT_EQ(mixer_setting(), 2);
    bus_write_long(cpu, STE + MW_DATA, 0x040007FF);  // data, then a new mask: sent with the old one
    EXPECT_EQ(mixer_setting(), 0);
}

constexpr uint32_t rotl16(uint32_t v, int k) { return ((v << k) | (v >> (16 - k))) & 0xFFFF; }

// A transfer shifts 16 bits out, mask and data rotating left with each: a
// replay polls the mask until it moves, then until it is back.
TEST_F(Ste, MicroWireMaskAndDataRotateDuringTheTransfer) {
    EXPECT_EQ(bus_read_word(cpu, STE + MW_MASK), 0u) << "idle: no rotation";
    microwire(0x07FF, 0x04E8);
    // Every poll at one stamp counts one bit; a word or long read is one poll.
    for (int k = 1; k <= 18; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(bus_read_word(cpu, STE + MW_MASK), k < 16 ? rotl16(0x07FF, k) : 0x07FFu);
    }
    microwire(0x07FF, 0x04E8);
    EXPECT_EQ(bus_read_long(cpu, STE + MW_DATA), (rotl16(0x04E8, 1) << 16) | rotl16(0x07FF, 1));
    EXPECT_EQ(read(MW_MASK), rotl16(0x07FF, 2) >> 8) << "a byte read is a poll of its own";
    EXPECT_EQ(read(MW_MASK + 1), rotl16(0x07FF, 3) & 0xFF);
    EXPECT_EQ(mixer_setting(), 1) << "the master volume command leaves the mixer";
}

TEST_F(Ste, MicroWireTransferTakesSixteenMicroseconds) {
    constexpr struct { uint32_t start, poll, mask; } cases[] = {
        {1000, 1000, rotl16(0x07FF, 1)},       // same stamp: one bit per poll
        {1000, 1000 + 5 * 8, rotl16(0x07FF, 5)},
        {1000, 1000 + 15 * 8 + 7, rotl16(0x07FF, 15)},
        {1000, 1000 + 16 * 8, 0x07FF},          // 128 cycles at 8 MHz: over
        {5000, 4000, 0x07FF},                   // a stamp before the start: a later run
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.poll);
        cpu.cycle = c.start;
        microwire(0x07FF, 0x0402);
        cpu.cycle = c.poll;
        EXPECT_EQ(bus_read_word(cpu, STE + MW_MASK), c.mask);
    }
    cpu.cycle = 0;
    microwire(0x07FF, 0x0402);
    ste_plugin.adjust_cycle(ste_plugin.chip, 160'256);
    EXPECT_EQ(bus_read_word(cpu, STE + MW_MASK), 0x07FFu) << "the next run finds the transfer over";
    microwire(0x07FF, 0x0402);
    cpu_reset(cpu);
    EXPECT_EQ(bus_read_word(cpu, STE + MW_MASK), 0u);
}

// The usual send routine runs to its end instead of polling forever:
//   move.w #$07FF,$FFFF8924 ; move.w d0,$FFFF8922
//   .busy: cmp.w #$07FF,$FFFF8924 ; beq.s .busy
//   .done: cmp.w #$07FF,$FFFF8924 ; bne.s .done ; rts
TEST_F(Ste, PollingSendRoutineReturns) {
    constexpr uint16_t code[] = {0x31FC, 0x07FF, 0x8924, 0x31C0, 0x8922, 0x0C78, 0x07FF, 0x8924,
                                 0x67F8, 0x0C78, 0x07FF, 0x8924, 0x66F8, 0x4E75};
    for (size_t i = 0; i < std::size(code); ++i) {
        ram_[0x1000 + 2 * i] = uint8_t(code[i] >> 8);
        ram_[0x1001 + 2 * i] = uint8_t(code[i]);
    }
    cpu.d[0] = 0x0402;
    cpu.sr = 0x2300;
    cpu.pc = 0x1000;
    cpu.a[7] = 0x7FFF0;
    ASSERT_EQ(cpu_run_routine(cpu, 160'256), CPU_RUN_OK);
    cpu.cycle = 0;  // the helpers below write at the start of a tick
    EXPECT_EQ(mixer_setting(), 2);
    EXPECT_EQ(bus_read_word(cpu, STE + MW_MASK), 0x07FFu);
}

TEST_F(Ste, MixerGainsScaleDmaAndYm) {
    // YM sample, DMA sample, mixer -> left half.
    constexpr struct { int32_t ym; int8_t dma; int mixer; int16_t out; } cases[] = {
        {0, 127, 2, 32'512},     {0, -128, 2, -32'768},  {20'000, 0, 2, 0},
        {0, 127, 1, 8'128},      {0, -128, 1, -8'192},   {1'000, 0, 1, 750},
        {-1'000, 0, 1, -750},    {1'000, 10, 1, 1'390},  {0, 127, 0, 512},
        {0, -128, 0, -517},      {32'767, 0, 0, 24'575}, {-32'768, 0, 0, -24'576},
    };
    constexpr uint32_t mixer_data[3] = {0x0400, 0x0401, 0x0402};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ym << " " << int(c.dma) << " mixer " << c.mixer);
        cpu_reset(cpu);
        microwire(0x07FF, mixer_data[c.mixer]);
        ram_[0x200] = uint8_t(c.dma);
        set_frame(0x200, 0x300);
        write(MODE, MONO | 1);
        write(CONTROL, 1);
        uint32_t frame = uint32_t(c.ym);
        ste_mix(ste, &frame, 1, ram_.data());
        EXPECT_EQ(left(frame), c.out);
        EXPECT_EQ(right(frame), c.out);
    }
}

TEST_F(Ste, YmOnlyFramesFollowTheMixer) {
    // The last words lie outside 16 bits: the halves keep the low 16 bits.
    constexpr int32_t ym[] = {1'000, -1'000, 32'767, -32'768, 0, INT32_MIN, 0x10000 + 1'000};
    constexpr int16_t three_quarters[] = {750, -750, 24'575, -24'576, 0, 0, int16_t(49'152 + 750)};
    uint32_t frames[std::size(ym)];
    for (size_t i = 0; i < std::size(ym); ++i) frames[i] = uint32_t(ym[i]);
    ste_mix_ym_only(ste, frames, int(std::size(frames)));
    for (size_t i = 0; i < std::size(ym); ++i) {
        EXPECT_EQ(left(frames[i]), three_quarters[i]) << i;
        EXPECT_EQ(right(frames[i]), three_quarters[i]) << i;
    }
    microwire(0x07FF, 0x0402);
    for (size_t i = 0; i < std::size(ym); ++i) frames[i] = uint32_t(ym[i]);
    ste_mix_ym_only(ste, frames, int(std::size(frames)));
    for (uint32_t f : frames) EXPECT_EQ(f, 0u);  // setting 2 silences the YM
}

TEST_F(Ste, StereoFramesTakeTheByteOfEachSide) {
    microwire(0x07FF, 0x0402);  // samples at full scale: value * 256
    for (int i = 0; i < 18; ++i) ram_[0x400 + size_t(i)] = uint8_t(i * 8 - 64);
    // An odd start reads the pair at the even address below it.
    for (uint32_t start : {0x400u, 0x401u}) {
        SCOPED_TRACE(start);
        set_frame(start, start + 0x10);
        write(MODE, 1);
        write(CONTROL, 3);
        const std::vector<uint32_t> f = mix(10);
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE(i);
            const size_t k = size_t(2 * i) % 16;  // loops after 8 frames
            EXPECT_EQ(left(f[size_t(i)]), int8_t(ram_[0x400 + k]) * 256);
            EXPECT_EQ(right(f[size_t(i)]), int8_t(ram_[0x401 + k]) * 256);
        }
    }
}

TEST_F(Ste, DmaRateSetsTheStepThroughRam) {
    // Mono, sound mode rate -> bytes advanced per output frame (1/256 units).
    constexpr struct { uint32_t mode; int rate; uint32_t step; } cases[] = {
        {MONO | 0, 12'516, 128},  {MONO | 1, 12'516, 256}, {MONO | 2, 12'516, 512},
        {MONO | 3, 12'516, 1'024}, {3, 44'100, 581},        {MONO | 3, 44'100, 290},
        {0, 6'000, 534},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mode << std::dec << " at " << c.rate);
        cpu_reset(cpu);
        ste_set_sampling_rate(ste, c.rate);
        set_frame(0x1000, 0x9000);
        write(MODE, c.mode);
        write(CONTROL, 1);
        constexpr int frames = 50;
        mix(frames);
        EXPECT_EQ(counter(), 0x1000 + (c.step * frames >> 8));
    }
}

TEST_F(Ste, LoopCarriesTheOvershootAcrossTicks) {
    // 50,066 Hz stereo at 44,100 Hz steps 581/256 bytes; a loop of 1,000
    // bytes wraps with its overshoot.
    ste_set_sampling_rate(ste, 44'100);
    for (int i = 0; i < 1'000; ++i) ram_[0x3000 + size_t(i)] = uint8_t(i * 7);
    set_frame(0x3000, 0x3000 + 1'000);
    write(MODE, 3);
    write(CONTROL, 3);
    const std::vector<uint32_t> whole = mix(2'000);

    write(CONTROL, 3);
    std::vector<uint32_t> parts = mix(883);
    for (int tick = 0; tick < 2; ++tick) {
        const uint32_t expect = 0x3000 + uint32_t((uint64_t(parts.size()) * 581) % (1'000 * 256) >> 8);
        EXPECT_EQ(counter(), expect);
        const std::vector<uint32_t> more = mix(tick == 0 ? 883 : 234);
        parts.insert(parts.end(), more.begin(), more.end());
    }
    EXPECT_EQ(parts, whole);
    EXPECT_TRUE(ste_dma_playing(ste));
}

TEST_F(Ste, FrameEndWithoutLoopStopsMidTick) {
    ste_set_sampling_rate(ste, 12'516);
    for (int i = 0; i < 6; ++i) ram_[0x500 + size_t(i)] = 100;
    set_frame(0x500, 0x506);
    write(MODE, MONO | 1);
    write(CONTROL, 1);
    std::vector<uint32_t> frames(10, uint32_t(2'000));  // a YM sample of 2,000
    ste_mix(ste, frames.data(), 10, ram_.data());
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // DMA for the six bytes, then YM only.
        EXPECT_EQ(left(frames[size_t(i)]), i < 6 ? (100 * 65'536 + 2'000 * 768) >> 10 : 1'500);
    }
    EXPECT_EQ(read(CONTROL), 0u);
    EXPECT_FALSE(ste_dma_playing(ste));
    EXPECT_EQ(counter(), 0x500u);
}

TEST_F(Ste, EmptyFrameWithoutLoopGivesYmOnly) {
    set_frame(0x600, 0x600);
    ram_[0x600] = 100;
    write(MODE, MONO | 1);
    write(CONTROL, 1);
    std::vector<uint32_t> frames(4, uint32_t(-400));
    ste_mix(ste, frames.data(), 4, ram_.data());
    for (uint32_t f : frames) EXPECT_EQ(left(f), -300);
    EXPECT_FALSE(ste_dma_playing(ste));
}

TEST_F(Ste, DmaReadsStayInsideRam) {
    ram_[0x10] = 0x40;
    ram_[0x11] = 0xC0;
    ram_[CPU_RAM_SIZE - 4] = 0x20;
    ram_[CPU_RAM_SIZE - 3] = 0xE0;
    microwire(0x07FF, 0x0402);
    constexpr struct { uint32_t start, end, mode; int16_t l, r; } cases[] = {
        {CPU_RAM_SIZE + 0x10, CPU_RAM_SIZE + 0x20, 0, 0x4000, -0x4000},  // mirrors of address 0x10
        {0x1000000 - CPU_RAM_SIZE + 0x10, 0x1000000 - CPU_RAM_SIZE + 0x20, 0, 0x4000, -0x4000},
        {0xFFFFFC, 0xFFFFFE, 0, 0x2000, -0x2000},  // the top of the 24-bit space
        {0xFFFFFD, 0xFFFFFE, MONO, -0x2000, -0x2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.start);
        set_frame(c.start, c.end);
        write(MODE, c.mode | 1);
        write(CONTROL, 1);
        const uint32_t f = mix(1)[0];
        EXPECT_EQ(left(f), c.l);
        EXPECT_EQ(right(f), c.r);
    }
}

TEST_F(Ste, ResetStopsDmaAndKeepsTheHighRegistersAndRate) {
    set_frame(0x1000, 0x2000);
    write(CONTROL, 3);
    write(MODE, 0x83);
    write(0x26, 0x11);
    write(0x3F, 0x22);
    microwire(0x07FF, 0x0402);
    ste_set_sampling_rate(ste, 22'050);
    cpu_reset(cpu);
    for (uint32_t offset = 0; offset < 0x26; ++offset) EXPECT_EQ(read(offset), 0u) << offset;
    EXPECT_EQ(read(0x26), 0x11u);
    EXPECT_EQ(read(0x3F), 0x22u);
    EXPECT_FALSE(ste_dma_playing(ste));
    EXPECT_EQ(mixer_setting(), 1);
    EXPECT_EQ(ste_sampling_rate(ste), 22'050);
}

TEST_F(Ste, SamplingRateIsClamped) {
    constexpr struct { int asked, stored; } cases[] = {
        {100, 6'000}, {44'100, 44'100}, {96'000, 50'000}, {0, 6'000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ste_set_sampling_rate(ste, c.asked), c.stored) << c.asked;
        EXPECT_EQ(ste_sampling_rate(ste), c.stored);
    }
}

// --- the DMA in the tick's time ---------------------------------------------------

// First cycle stamp of output frame f at the fixture's 12,516 Hz.
constexpr uint32_t cycle_of(uint32_t f) { return uint32_t((uint64_t(f) * 8'000'000 + 12'515) / 12'516); }

class SteTimed : public Ste {
protected:
    void TearDown() override {
        cpu.cycle = 0;
        Ste::TearDown();
    }
    // A 64-byte mono frame at 0x1000 of samples 10 and one at 0x2000 of 20,
    // one byte per output frame.
    void two_frames() {
        for (int i = 0; i < 64; ++i) {
            ram_[0x1000 + size_t(i)] = 10;
            ram_[0x2000 + size_t(i)] = 20;
        }
        write(MODE, MONO | 1);
        set_frame(0x1000, 0x1040);
    }
    static void at(uint32_t cycle) { cpu.cycle = cycle; }
};

TEST_F(SteTimed, FrameCounterShowsThePositionAtTheReadStamp) {
    constexpr struct { bool loop; uint32_t cycle, counter; bool playing; } cases[] = {
        {true, 0, 0x1000, true},
        {true, cycle_of(10) - 1, 0x1009, true},
        {true, cycle_of(10), 0x100A, true},
        {true, cycle_of(64), 0x1000, true},   // looped
        {true, cycle_of(70), 0x1006, true},
        {false, cycle_of(63), 0x103F, true},
        {false, cycle_of(64), 0x1000, false},  // the end without loop stops and rewinds
        {false, cycle_of(200), 0x1000, false},
    };
    bool last_loop = !cases[0].loop;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cycle);
        if (c.loop != last_loop) {
            at(0);
            ste_plugin.adjust_cycle(ste_plugin.chip, 0);
            two_frames();
            write(CONTROL, c.loop ? 3 : 1);
            last_loop = c.loop;
        }
        at(c.cycle);
        EXPECT_EQ(counter(), c.counter);
        EXPECT_EQ(ste_dma_playing(ste), c.playing);
    }
}

TEST_F(SteTimed, WritesTakeEffectAtTheirStamp) {
    two_frames();
    write(CONTROL, 3);
    // At frame 50 the replay switches to the second frame; at 80 it stops.
    at(cycle_of(50));
    set_frame(0x2000, 0x2040);
    write(CONTROL, 3);
    at(cycle_of(80));
    write(CONTROL, 0);
    EXPECT_FALSE(ste_dma_playing(ste));
    EXPECT_TRUE(ste_dma_played(ste));
    const std::vector<uint32_t> frames = mix(100);
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(left(frames[size_t(i)]), i < 50 ? 10 * 64 : i < 80 ? 20 * 64 : 0);
    }
    EXPECT_FALSE(ste_dma_played(ste)) << "the next tick starts stopped";
}

TEST_F(SteTimed, FrameEndsAreTheTimerAInput) {
    constexpr struct { uint8_t control, mode; uint32_t from, end; } cases[] = {
        {3, MONO | 1, 0, cycle_of(64)},
        {3, MONO | 1, cycle_of(64), cycle_of(64)},
        {3, MONO | 1, cycle_of(64) + 1, cycle_of(128)},
        {3, 1, 0, cycle_of(32)},              // stereo: two bytes a frame
        {1, MONO | 1, 0, cycle_of(64)},
        {1, MONO | 1, cycle_of(64) + 1, STE_NO_FRAME_END},  // stopped at its end
        {0, MONO | 1, 0, STE_NO_FRAME_END},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.control) << " " << int(c.mode) << " " << c.from);
        at(0);
        ste_plugin.adjust_cycle(ste_plugin.chip, 0);
        two_frames();
        write(MODE, c.mode);
        write(CONTROL, c.control);
        EXPECT_EQ(ste_next_frame_end(ste, c.from), c.end);
    }
}

// Timer A in event-count mode wired to the frame ends, as on the STE: a
// handler runs at every end of a looping frame.
TEST_F(SteTimed, TimerACountsFrameEndsThroughTheRunLoop) {
    constexpr struct { uint32_t end; uint8_t mode; int first_tick, four_ticks; } cases[] = {
        {0x1040, MONO | 1, 3, 1000 / 64},  // ends at frames 64, 128, 192; 256 is 6 into the next
        {0x1002, 1, 250, 1000},            // a stereo pair: every output frame ends one
    };
    cpu_attach_plugin(cpu, &mfp_plugin);
    cpu.irq_source = &mfp_plugin;
    mfp_set_timer_a_input(mfp, ste_frame_end_source, &ste);
    ram_[0x3000] = 0x52;  // addq.w #1,d7
    ram_[0x3001] = 0x47;
    ram_[0x3002] = 0x4E;  // rte
    ram_[0x3003] = 0x73;
    ram_[0x4000] = 0x4E;  // rts
    ram_[0x4001] = 0x75;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        cpu_reset(cpu);
        at(0);
        bus_write_long(cpu, 0x134, 0x3000);
        bus_write_byte(cpu, 0xFFFFFA07, 0x20);
        bus_write_byte(cpu, 0xFFFFFA13, 0x20);
        bus_write_byte(cpu, 0xFFFFFA1F, 1);
        bus_write_byte(cpu, 0xFFFFFA19, 0x08);
        two_frames();
        set_frame(0x1000, c.end);
        write(MODE, c.mode);
        write(CONTROL, 3);
        cpu.d[7] = 0;
        int per_tick[4] = {};
        for (int& n : per_tick) {
            const uint32_t before = cpu.d[7];
            cpu.sr = 0x2300;
            cpu.pc = 0x4000;
            cpu.a[7] = 0x7FFF0;
            ASSERT_EQ(cpu_run_routine(cpu, 160'256), CPU_RUN_OK);
            mix(250);  // 160,256 cycles at 12,516 Hz
            n = int(cpu.d[7] - before);
        }
        EXPECT_EQ(per_tick[0], c.first_tick);
        EXPECT_EQ(per_tick[0] + per_tick[1] + per_tick[2] + per_tick[3], c.four_ticks);
    }
    mfp_set_timer_a_input(mfp, nullptr, nullptr);
    cpu.irq_source = nullptr;
}

}  // namespace
