// Yamaha YM-2149 sound generator of the Atari ST: three square-wave voices, a
// 17-bit noise generator and the envelope generator, mixed through the chip's
// logarithmic volume stage, plus the tick buffer that every chip mixer writes
// its frames into.
//
// The chip is time-stamped, not stepped: each register write is queued with
// the CPU's cycle stamp, and ym_render plays the queues back once per replay
// tick in internal steps of 32 CPU cycles (250 kHz), averages that down to
// 62.5 kHz, filters it and resamples it to the output rate.
//
// Bus: 0xFF8800 selects a register (and reads it back), 0xFF8802 writes the
// selected register. Only the low two address bits are decoded; reads at
// addresses with either of them set return 0xFF.
//
// Entry points: ym_plugin, ym_build_mix_table, ym_reset, ym_set_sampling_rate,
// ym_sampling_rate, ym_render, ym_mix_buffer, ym_carry, ym_register. The tick
// buffer holds mono samples; mix_mono_to_stereo (stereo_mix.h) turns them into
// frames.
#pragma once

#include <cstdint>

#include "chips/stereo_mix.h"
#include "cpu/cpu.h"

// Internal steps of 32 CPU cycles that one pass over the generators covers.
// ym_render splits longer ticks into slices of this many steps.
constexpr int YM_SLICE_STEPS = 9984;
// Longest tick ym_render plays in full: one second of CPU time (a 1 Hz replay).
// Longer ticks are cut to this length; writes stamped later land at its end.
constexpr uint32_t YM_MAX_TICK_CYCLES = CPU_CLOCK_HZ;
// Words in the tick buffer: up to 3 raw samples carried from the previous
// tick, then the output of the longest tick at the highest output rate
// (62,500 filtered samples at 50,000 Hz give 50,000 samples). Chip mixers
// that write a tick's frames at ym_mix_buffer() + ym_carry() must stay
// within it.
constexpr int YM_MIX_BUFFER_WORDS = 50'016;

// The chip's registers by number (what a write to the select address picks).
enum YmRegister : int {
    YM_TONE_A_FINE,      // R0: voice A's period, low 8 bits
    YM_TONE_A_COARSE,    // R1: its high 4 bits
    YM_TONE_B_FINE,
    YM_TONE_B_COARSE,
    YM_TONE_C_FINE,
    YM_TONE_C_COARSE,
    YM_NOISE_PERIOD,     // R6: 5 bits
    YM_MIXER,            // R7: bits 0-2 tone off, 3-5 noise off (A, B, C), 6-7 port directions
    YM_LEVEL_A,          // R8: 4-bit level, bit 4 follows the envelope
    YM_LEVEL_B,
    YM_LEVEL_C,
    YM_ENVELOPE_FINE,    // R11: the envelope's period, low 8 bits
    YM_ENVELOPE_COARSE,  // R12: its high 8 bits
    YM_ENVELOPE_SHAPE,   // R13: a write restarts the envelope
    YM_PORT_A,
    YM_PORT_B,
    YM_REGISTER_COUNT
};

constexpr int YM_RATE_MIN = 6'000;
constexpr int YM_RATE_MAX = 50'000;

// Amplitude of each of the 32 output levels, 1.5 dB apart.
extern const uint16_t ym_level_table[32];
// The 5-bit groups of the voices selected by three voice bits (bit 0 A, 1 B, 2 C).
extern const uint32_t ym_voice_mask_table[8];
// Mixed amplitude of three voice levels, indexed by a 15-bit level word
// (bits 0-4 voice A, 5-9 B, 10-14 C), from 0 to YM_MIX_RANGE. Filled by
// ym_build_mix_table. The range leaves the output headroom: the DC blocker
// can swing a signal by its whole range to either side of 0, so the range
// stays within 16 bits.
constexpr uint32_t YM_MIX_RANGE = 32'766;
extern uint16_t ym_mix_table[32768];

// Low-pass pole and DC-blocker pole and gain of the 62.5 kHz filter stage,
// as fractions of 2^31.
constexpr int64_t YM_LOWPASS_POLE = 234'005'417;
constexpr int64_t YM_LOWPASS_GAIN = (int64_t(1) << 31) - YM_LOWPASS_POLE;
constexpr int64_t YM_HIGHPASS_POLE = 2'142'523'946;
constexpr int64_t YM_HIGHPASS_GAIN = ((int64_t(1) << 31) + YM_HIGHPASS_POLE) / 2;

extern IoPlugin ym_plugin;

// Fills ym_mix_table; called once when the engine is set up.
void ym_build_mix_table();
// Restores the power-on registers, generators, queues and filters (not the
// rate, not the mix table). Returns 0.
int ym_reset();
// Clamps rate to 6,000-50,000 Hz, makes it the output rate and returns it.
int ym_set_sampling_rate(int rate);
// The output rate; 0 until one is set.
int ym_sampling_rate();
// Plays one tick of cycles CPU cycles (a multiple of 32) and returns the
// number of signed 16-bit output samples, one per 32-bit word (two's
// complement, sign-extended), that now start at ym_mix_buffer() + ym_carry().
int ym_render(uint32_t cycles);
// The tick buffer of YM_MIX_BUFFER_WORDS words. After ym_render it holds
// mono samples; the stereo mixers turn them into frames in place.
uint32_t* ym_mix_buffer();
// Raw samples (0-3) left over from the last tick; they sit at the buffer's
// start, so a tick's output starts at this index.
int ym_carry();
// Register r (a YmRegister) as the generators last applied it: after
// ym_render, what the tick's writes left. Writes still queued are not seen;
// 0 for a number past YM_PORT_B.
uint8_t ym_register(int r);
