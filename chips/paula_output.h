// The Amiga's analogue output stage after Paula's mix, as a listener hears
// it: the output coupling's high-pass on every model, the A500's fixed
// low-pass, and the optional "LED" filter. It works in place on the stereo
// frames of a replay tick, after paula_mix. Its output is at half Paula's
// level: the analogue path has the headroom that a level swinging around
// zero after the high-pass needs, 16 bits do not.
//
// Entry points: paula_output_set_model, paula_output_model,
// paula_output_set_rate, paula_output_reset, paula_output_process.
//
// Not modelled: the LED filter switched by the CIA's /LED bit (the replays
// here never write it, so it is the listener's choice), the A1200's
// low-pass far above the audible range.
#pragma once

#include <cstdint>

// Models of the output stage. The LED filter is a flag ORed with A500 or
// A1200; RAW is the mix as Paula makes it.
constexpr int32_t PAULA_OUTPUT_A1200 = 0;
constexpr int32_t PAULA_OUTPUT_A500 = 1;
constexpr int32_t PAULA_OUTPUT_RAW = 2;
constexpr int32_t PAULA_OUTPUT_LED = 0x100;
constexpr int32_t PAULA_OUTPUT_DEFAULT = PAULA_OUTPUT_A1200;

// Corner frequencies in Hz (sources at their definitions).
extern const double PAULA_OUTPUT_HIGH_PASS_HZ;
extern const double PAULA_OUTPUT_A500_LOW_PASS_HZ;
extern const double PAULA_OUTPUT_LED_HZ;

// The output stage of one engine: its model, filter designs and states.
// y = b0 x + b1 x[-1] + c1 y[-1]
struct FirstOrder {
    float b0, b1, c1;
};

// y = b0 x + b1 x[-1] + b2 x[-2] + c1 y[-1] + c2 y[-2]
struct SecondOrder {
    float b0, b1, b2, c1, c2;
};

// The high-pass over blocks of four frames (high_pass_only).
struct BlockConstants {
    float k, a, a2, c[4];  // c: a^1 .. a^4
};

struct ChannelState {
    float lp_x1, lp_y1;                    // A500 low-pass
    float led_x1, led_x2, led_y1, led_y2;  // LED filter
    float hp_s;                            // high-pass: the level it removes
};

struct PaulaOutputState {
    int32_t model = PAULA_OUTPUT_DEFAULT;
    uint32_t rate;
    bool settle = true;  // the next block settles the states on its first frame
    // High-pass: s = a s + k x, y = x - s (k = 1 - a).
    float hp_a, hp_k;
    BlockConstants blocks;
    bool avx2;  // the processor runs the AVX2 blocks
    FirstOrder lp;
    SecondOrder led;
    ChannelState channels[2];
};

// Chooses the stage: 0, or -1 for an unknown model (nothing changes). The
// filters start settled again at the next processed block.
int paula_output_set_model(PaulaOutputState& output, int32_t model);
int32_t paula_output_model(PaulaOutputState& output);
// The output rate the filters are designed for (Hz, > 0; others are
// ignored). Settles the filters again.
void paula_output_set_rate(PaulaOutputState& output, uint32_t rate);
// Forgets the filters' past: the next block starts settled on its first
// frame, as if that level had been held for ever, so it starts without a
// click.
void paula_output_reset(PaulaOutputState& output);
// Filters count stereo frames (left in the low 16 bits) in place. Allocates
// nothing; count <= 0 does nothing.
void paula_output_process(PaulaOutputState& output, uint32_t* frames, int count);
