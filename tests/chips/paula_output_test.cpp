// The Amiga output stage behind Paula's mix: a level Paula holds after a
// one-shot sample is taken away by the high-pass within its time constant,
// the start is settled, the filters' responses follow the analogue formulas,
// and "raw" leaves the mix as it is.
#include "chips/paula_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "chips/paula.h"
#include "cpu/cpu.h"

// The chips these tests drive.
namespace {
PaulaState paula;
IoPlugin paula_plugin = paula_io_plugin(paula);
PaulaOutputState paula_out;
}  // namespace

// The 68000 these tests drive.
namespace {
CpuState cpu;
}  // namespace

namespace {

constexpr uint32_t PAULA_BASE = 0xDFF000;
constexpr int RATE = 44100;
constexpr int TICK_FRAMES = 883;  // odd: the stage's last frame of a block
constexpr double GAIN = 0.5;      // the stage's output level

int16_t left(uint32_t frame) { return int16_t(frame & 0xFFFF); }

uint32_t stereo(int l, int r) { return uint32_t(uint16_t(int16_t(l))) | uint32_t(uint16_t(int16_t(r))) << 16; }

class PaulaOutput : public ::testing::Test {
protected:
    void SetUp() override {
        paula_output_set_rate(paula_out, RATE);
        ASSERT_EQ(paula_output_set_model(paula_out, PAULA_OUTPUT_A1200), 0);
        paula_output_reset(paula_out);
    }
    void TearDown() override {
        paula_output_set_model(paula_out, PAULA_OUTPUT_DEFAULT);
        paula_output_set_rate(paula_out, RATE);
    }
    // Runs frames through the stage a tick at a time.
    static void process(std::vector<uint32_t>& frames) {
        for (size_t at = 0; at < frames.size(); at += TICK_FRAMES) {
            const size_t n = std::min<size_t>(TICK_FRAMES, frames.size() - at);
            paula_output_process(paula_out, frames.data() + at, int(n));
        }
    }
};

// Voice 0 plays a one-shot sample of 0.05 s (a square of +-60 starting at
// -60), then its loop: one word of +100, the level Paula then holds.
class HeldLevel : public PaulaOutput {
protected:
    static constexpr uint32_t SAMPLE = 0x10000, HOLD = 0x20000;
    static constexpr int PERIOD = 428;  // 8,363 bytes a second
    static constexpr int ONE_SHOT_BYTES = 418;

    void SetUp() override {
        PaulaOutput::SetUp();
        ram_.assign(CPU_RAM_ALLOC, 0);
        ASSERT_EQ(cpu_attach_memory(cpu, ram_.data()), 0);
        cpu_attach_plugin(cpu, &paula_plugin);
        paula_set_interpolation(paula, 1);
        paula_set_sampling_rate(paula, RATE);
        cpu_reset(cpu);
        for (int i = 0; i < ONE_SHOT_BYTES; ++i) ram_[SAMPLE + i] = uint8_t(int8_t((i / 8) % 2 ? 60 : -60));
        ram_[HOLD] = ram_[HOLD + 1] = 100;
        bus_write_long(cpu, PAULA_BASE + PAULA_AUD0 + PAULA_AUD_LC, SAMPLE);
        bus_write_word(cpu, PAULA_BASE + PAULA_AUD0 + PAULA_AUD_LEN, ONE_SHOT_BYTES / 2);
        bus_write_word(cpu, PAULA_BASE + PAULA_AUD0 + PAULA_AUD_PER, PERIOD);
        bus_write_word(cpu, PAULA_BASE + PAULA_AUD0 + PAULA_AUD_VOL, 64);
        bus_write_word(cpu, PAULA_BASE + PAULA_DMACON, PAULA_SETCLR | PAULA_DMAEN | 1);
        // The next block: the hold word, looped for ever.
        bus_write_long(cpu, PAULA_BASE + PAULA_AUD0 + PAULA_AUD_LC, HOLD);
        bus_write_word(cpu, PAULA_BASE + PAULA_AUD0 + PAULA_AUD_LEN, 1);
    }
    void TearDown() override {
        cpu_detach_plugins(cpu);
        PaulaOutput::TearDown();
    }
    // One second of Paula's mix, through the stage tick by tick.
    std::vector<uint32_t> play_second() {
        std::vector<uint32_t> frames(RATE);
        for (size_t at = 0; at < frames.size(); at += TICK_FRAMES) {
            const int n = int(std::min<size_t>(TICK_FRAMES, frames.size() - at));
            paula_mix(paula, frames.data() + at, ram_.data(), n);
            paula_output_process(paula_out, frames.data() + at, n);
        }
        return frames;
    }
    std::vector<uint8_t> ram_;
};

double mean_left(const std::vector<uint32_t>& frames, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += left(frames[i]);
    return sum / double(to - from);
}

TEST_F(HeldLevel, HighPassTakesTheHeldLevelAwayWithinItsTimeConstant) {
    const double held = 100 * 128;  // the hold byte at full volume, in Paula's mix
    const double tau_frames = RATE / (2 * std::numbers::pi * PAULA_OUTPUT_HIGH_PASS_HZ);
    const size_t hold_from = size_t(std::ceil(ONE_SHOT_BYTES * double(RATE) * PERIOD / PAULA_CLOCK_HZ)) + 2;
    for (int32_t model : {PAULA_OUTPUT_A1200, PAULA_OUTPUT_A500, PAULA_OUTPUT_A500 | PAULA_OUTPUT_LED}) {
        SCOPED_TRACE(testing::Message() << "model " << model);
        SetUp();
        ASSERT_EQ(paula_output_set_model(paula_out, model), 0);
        const std::vector<uint32_t> out = play_second();
        // Paula's first frame is -60 x 128: the settled stage starts at 0.
        EXPECT_EQ(out[0], 0u);
        // The held level enters as a step (2 ms on, the low-passes have
        // followed it; the high-pass still holds some of the burst's start);
        // one time constant later e^-1 of it is left, after many nothing.
        const size_t at = hold_from + RATE / 500;
        const double step = left(out[at]);
        EXPECT_NEAR(step, held * GAIN, held * GAIN * 0.2);
        EXPECT_NEAR(left(out[at + size_t(tau_frames)]) / step, std::exp(-1.0), 0.02);
        EXPECT_NEAR(mean_left(out, RATE / 2, RATE), 0, 1);
        TearDown();
    }
}

TEST_F(HeldLevel, RawKeepsPaulasMixAndItsHeldLevel) {
    ASSERT_EQ(paula_output_set_model(paula_out, PAULA_OUTPUT_RAW), 0);
    const std::vector<uint32_t> out = play_second();
    EXPECT_EQ(left(out[0]), -60 * 128);
    EXPECT_NEAR(mean_left(out, RATE / 2, RATE), 100 * 128, 1);
}

// Amplitude of the stage's answer to a sine of amplitude 16,000 on both
// sides, measured after a settling time, relative to the input.
double measured_gain(double frequency_hz, int rate) {
    paula_output_set_rate(paula_out, uint32_t(rate));
    paula_output_reset(paula_out);
    const size_t settle = size_t(rate), measured = size_t(rate) / 2;
    std::vector<uint32_t> frames(settle + measured);
    for (size_t i = 0; i < frames.size(); ++i) {
        const int v = int(std::lround(16000 * std::sin(2 * std::numbers::pi * frequency_hz * double(i) / rate)));
        frames[i] = stereo(v, v);
    }
    for (size_t at = 0; at < frames.size(); at += TICK_FRAMES)
        paula_output_process(paula_out, frames.data() + at, int(std::min<size_t>(TICK_FRAMES, frames.size() - at)));
    double sum = 0;
    for (size_t i = settle; i < frames.size(); ++i) {
        EXPECT_EQ(left(frames[i]), int16_t(frames[i] >> 16)) << "the sides differ at frame " << i;
        sum += double(left(frames[i])) * left(frames[i]);
    }
    return std::sqrt(2 * sum / double(measured)) / 16000;
}

// The analogue magnitudes: first-order high-pass and low-pass, and the
// second-order Butterworth low-pass.
double high_pass(double f) { const double x = f / PAULA_OUTPUT_HIGH_PASS_HZ; return x / std::sqrt(1 + x * x); }
double low_pass(double f) { const double x = f / PAULA_OUTPUT_A500_LOW_PASS_HZ; return 1 / std::sqrt(1 + x * x); }
double led(double f) { const double x = f / PAULA_OUTPUT_LED_HZ; return 1 / std::sqrt(1 + x * x * x * x); }

double db(double g) { return 20 * std::log10(g); }

TEST_F(PaulaOutput, ResponsesFollowTheAnalogueFormulasWithinOneDecibel) {
    struct Case {
        int32_t model;
        double frequency_hz;
        int rate;
    };
    const Case cases[] = {
        {PAULA_OUTPUT_A1200 | PAULA_OUTPUT_LED, 1000, 44100},
        {PAULA_OUTPUT_A1200 | PAULA_OUTPUT_LED, 3300, 44100},
        {PAULA_OUTPUT_A1200 | PAULA_OUTPUT_LED, 10000, 44100},
        {PAULA_OUTPUT_A1200 | PAULA_OUTPUT_LED, 10000, 48000},
        {PAULA_OUTPUT_A1200 | PAULA_OUTPUT_LED, 3300, 22050},
        {PAULA_OUTPUT_A500, 1000, 44100},
        {PAULA_OUTPUT_A500, 4400, 44100},
        {PAULA_OUTPUT_A500, 15000, 44100},
        {PAULA_OUTPUT_A500 | PAULA_OUTPUT_LED, 3300, 44100},
        {PAULA_OUTPUT_A500 | PAULA_OUTPUT_LED, 10000, 44100},
        {PAULA_OUTPUT_A1200, 5, 44100},
        {PAULA_OUTPUT_A1200, 50, 44100},
        {PAULA_OUTPUT_A1200, 15000, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << ", " << c.frequency_hz << " Hz at " << c.rate);
        ASSERT_EQ(paula_output_set_model(paula_out, c.model), 0);
        double expected = GAIN * high_pass(c.frequency_hz);
        if ((c.model & ~PAULA_OUTPUT_LED) == PAULA_OUTPUT_A500) expected *= low_pass(c.frequency_hz);
        if (c.model & PAULA_OUTPUT_LED) expected *= led(c.frequency_hz);
        EXPECT_NEAR(db(measured_gain(c.frequency_hz, c.rate)), db(expected), 1.0);
    }
}

TEST_F(PaulaOutput, RawLeavesTheFramesAndUnknownModelsAreRefused) {
    ASSERT_EQ(paula_output_set_model(paula_out, PAULA_OUTPUT_RAW), 0);
    std::vector<uint32_t> frames = {stereo(-32768, 32767), stereo(1, -1), stereo(12345, -6789)};
    const std::vector<uint32_t> before = frames;
    process(frames);
    EXPECT_EQ(frames, before);
    for (int32_t bad : {3, -1, PAULA_OUTPUT_RAW | PAULA_OUTPUT_LED, 0x200, PAULA_OUTPUT_A500 | 0x80}) {
        EXPECT_EQ(paula_output_set_model(paula_out, bad), -1) << bad;
        EXPECT_EQ(paula_output_model(paula_out), PAULA_OUTPUT_RAW);
    }
}

TEST_F(PaulaOutput, FullScaleSwingsDoNotClip) {
    // A held level at the bottom, then a full-scale jump and back: behind the
    // high-pass the swing spans twice the 16-bit range, at half level it fits.
    std::vector<uint32_t> frames(RATE);
    for (size_t i = 0; i < frames.size(); ++i) {
        const int v = i < frames.size() / 2 ? -32768 : ((i / 50) % 2 ? 32767 : -32768);
        frames[i] = stereo(v, v);
    }
    process(frames);
    int peak = 0;
    for (uint32_t f : frames) peak = std::max(peak, std::abs(int(left(f))));
    EXPECT_LT(peak, 32767);
    EXPECT_GT(peak, 30000);
}

}  // namespace
