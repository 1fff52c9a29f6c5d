// Atari STE DMA sound and the MicroWire interface to the LMC1992 volume and
// tone controller. DMA sound plays 8-bit signed samples from RAM at 6,258,
// 12,516, 25,033 or 50,066 Hz, mono or stereo; of the LMC1992 only the mixer
// setting affects the output (DMA loudness, YM-2149 on or off).
//
// The DMA runs in the tick's time: a register write takes effect at its cycle
// stamp, the frame counter reads the position at the read's stamp, and the
// frame ends (the STE's timer A event line) can be asked for. ste_mix and
// ste_mix_ym_only turn the YM-2149's mono samples of the tick into stereo
// frames once the tick's code has run.
//
// Bus: 0xFF8900-0xFF8925.
//
// Entry points: ste_io_plugin, ste_reset, ste_set_sampling_rate,
// ste_sampling_rate, ste_dma_playing, ste_dma_played, ste_next_frame_end,
// ste_mix, ste_mix_ym_only, ste_dma_registers.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"

constexpr int STE_MICROWIRE_BITS = 16;
constexpr int STE_MAX_SEGMENTS = 256;

// What the mixer needs to play on from one moment of a tick: the DMA
// position and the registers as they stood then.
struct DmaState {
    uint32_t position;   // address * 256 + fraction
    uint32_t frame_end;  // latched end, address * 256
    uint32_t start;      // frame start register, address * 256
    uint32_t end;        // frame end register, address * 256
    uint8_t control;
    uint8_t mode;
    int mixer;
    bool operator==(const DmaState&) const = default;
};

// Where the last look for a frame end stopped, so that a timer counting
// frame ends walks each tick once while nothing changes. Valid while the live
// state and the rate are what they were.
struct FrameEndWalk {
    bool valid;
    DmaState live;
    int32_t ref_frame;
    int rate;
    DmaState state;  // just after the frame end found
    int64_t frame;   // output frame of that end
};

// The tick's DMA history: from each segment's output frame on, the mixer plays
// with that segment's state. Writes the replay makes at one cycle stamp fall
// into one segment, so a tick whose writes all come from the play routine has
// a single segment.
struct DmaSegment {
    int32_t frame;
    DmaState state;
};

struct SteState {
    uint8_t regs[64];
    uint32_t position;   // address * 256 + fraction, at output frame ref_frame
    uint32_t frame_end;  // latched end, address * 256
    int mixer = 1;
    int rate;
    int microwire_shifted = STE_MICROWIRE_BITS;  // bits of the transfer clocked out; STE_MICROWIRE_BITS when idle
    uint32_t microwire_cycle;  // cycle stamp of the write that started it
    int32_t ref_frame;         // output frame of the tick at which position holds
    int segment_count = 1;
    DmaSegment segments[STE_MAX_SEGMENTS];
    FrameEndWalk frame_end_walk;  // where ste_next_frame_end last stopped, to resume from
};

// The chip as the bus sees it: a plugin whose functions get ste.
IoPlugin ste_io_plugin(SteState& ste);

// Clears the registers (the DMA stops) and sets the mixer to its middle
// setting; the rate is kept. Returns 0.
int ste_reset(SteState& ste);
// Sets the output rate, clamped to 6,000-50,000 Hz, and returns it.
int ste_set_sampling_rate(SteState& ste, int rate);
// The output rate; 0 until one is set.
int ste_sampling_rate(SteState& ste);
// True while bit 0 (play) of the DMA control register is set.
bool ste_dma_playing(SteState& ste);
// True when the DMA played at some time of the tick not yet mixed.
bool ste_dma_played(SteState& ste);
// No frame end ahead: the DMA is stopped or stops before one.
constexpr uint32_t STE_NO_FRAME_END = 0xFFFFFFFFu;
// Cycle of the tick of the first DMA frame end at or after cycle, as the
// registers stand now, or STE_NO_FRAME_END. On the STE the end of each frame
// drives the MFP's timer A input.
uint32_t ste_next_frame_end(SteState& ste, uint32_t cycle);
// ste_next_frame_end as the source of the MFP's timer A input (chip: the SteState).
uint32_t ste_frame_end_source(void* chip, uint32_t cycle);
// frames holds count YM-2149 samples, one signed value per word; each becomes
// a stereo frame (left in the low half) mixing it with the DMA samples read
// from memory, the base of the emulated RAM.
void ste_mix(SteState& ste, uint32_t* frames, int count, const uint8_t* memory);
// The same without DMA sound: the YM-2149 sample at the mixer's YM gain in
// both halves.
void ste_mix_ym_only(SteState& ste, uint32_t* frames, int count);

// Read-only view of the DMA sound for traces: the control byte (bit 0 play,
// bit 1 loop), the frame start and end registers as 24-bit addresses, and the
// LMC1992 mixer setting (0-2).
struct SteDmaRegisters {
    uint8_t control;
    uint32_t frame_start;
    uint32_t frame_end;
    int mixer;
};
SteDmaRegisters ste_dma_registers(SteState& ste);
