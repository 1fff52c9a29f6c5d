// Atari ST video shifter at 0xFF8200-0xFF82FF: produces no sound, but replay
// routines read its sync mode (0xFF820A, bit 1 set = 50 Hz) and may set the
// shift mode (0xFF8260). Both are plain stored bytes; every other register
// reads 0 and ignores writes.
//
// Entry points: shifter_io_plugin, shifter_read_*/shifter_write_*, shifter_reset.
//
// Not modelled: video output, palette, screen base, every other register.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"

constexpr uint32_t SHIFTER_SYNC_MODE = 0x0A;    // offset of the sync-mode byte
constexpr uint32_t SHIFTER_SHIFT_MODE = 0x60;   // offset of the shift-mode byte
constexpr uint8_t SHIFTER_SYNC_RESET = 0xFE;    // 50 Hz

struct ShifterState {
    uint8_t sync_mode = SHIFTER_SYNC_RESET;  // 0xFF820A, bit 1 set = 50 Hz
    uint8_t shift_mode = 0;                  // 0xFF8260, screen resolution
};

// The chip as the bus sees it: a plugin whose functions get shifter.
IoPlugin shifter_io_plugin(ShifterState& shifter);

uint32_t shifter_read_byte(ShifterState& shifter, uint32_t address, uint32_t cycle);
uint32_t shifter_read_word(ShifterState& shifter, uint32_t address, uint32_t cycle);
uint32_t shifter_read_long(ShifterState& shifter, uint32_t address, uint32_t cycle);
void shifter_write_byte(ShifterState& shifter, uint32_t address, uint32_t value, uint32_t cycle);
void shifter_write_word(ShifterState& shifter, uint32_t address, uint32_t value, uint32_t cycle);
void shifter_write_long(ShifterState& shifter, uint32_t address, uint32_t value, uint32_t cycle);
// Sync mode 0xFE, shift mode 0. Returns 0.
int shifter_reset(ShifterState& shifter);
