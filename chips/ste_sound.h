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
// Entry points: ste_plugin, ste_reset, ste_set_sampling_rate,
// ste_sampling_rate, ste_dma_playing, ste_dma_played, ste_next_frame_end,
// ste_mix, ste_mix_ym_only, ste_dma_registers.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"

extern IoPlugin ste_plugin;

// Clears the registers (the DMA stops) and sets the mixer to its middle
// setting; the rate is kept. Returns 0.
int ste_reset();
// Sets the output rate, clamped to 6,000-50,000 Hz, and returns it.
int ste_set_sampling_rate(int rate);
// The output rate; 0 until one is set.
int ste_sampling_rate();
// True while bit 0 (play) of the DMA control register is set.
bool ste_dma_playing();
// True when the DMA played at some time of the tick not yet mixed.
bool ste_dma_played();
// No frame end ahead: the DMA is stopped or stops before one.
constexpr uint32_t STE_NO_FRAME_END = 0xFFFFFFFFu;
// Cycle of the tick of the first DMA frame end at or after cycle, as the
// registers stand now, or STE_NO_FRAME_END. On the STE the end of each frame
// drives the MFP's timer A input.
uint32_t ste_next_frame_end(uint32_t cycle);
// frames holds count YM-2149 samples, one signed value per word; each becomes
// a stereo frame (left in the low half) mixing it with the DMA samples read
// from memory, the base of the emulated RAM.
void ste_mix(uint32_t* frames, int count, const uint8_t* memory);
// The same without DMA sound: the YM-2149 sample at the mixer's YM gain in
// both halves.
void ste_mix_ym_only(uint32_t* frames, int count);

// Read-only view of the DMA sound for traces: the control byte (bit 0 play,
// bit 1 loop), the frame start and end registers as 24-bit addresses, and the
// LMC1992 mixer setting (0-2).
struct SteDmaRegisters {
    uint8_t control;
    uint32_t frame_start;
    uint32_t frame_end;
    int mixer;
};
SteDmaRegisters ste_dma_registers();
