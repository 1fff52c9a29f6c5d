// The two MC6850 ACIAs of the Atari ST at 0xFFFC00-0xFFFC06: the keyboard's
// (control/status at 0xFFFC00, data at 0xFFFC02) and the MIDI port's
// (0xFFFC04, 0xFFFC06). Nothing is connected to either: the transmitter is
// always ready and nothing is ever received, so music that waits to send to
// its MIDI port or keyboard goes on at once.
//
// Entry points: acia_io_plugin.
//
// Not modelled: reception, interrupts (the MFP's GPIP 4 stays high), the
// framing and clock settings of the control register, transmit timing.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"

constexpr uint32_t ACIA_KEYBOARD_CONTROL = 0x00;  // offsets in the page
constexpr uint32_t ACIA_KEYBOARD_DATA = 0x02;
constexpr uint32_t ACIA_MIDI_CONTROL = 0x04;
constexpr uint32_t ACIA_MIDI_DATA = 0x06;
// Status: bit 1 transmit data register empty; bit 0 (receive full) and bit 7
// (interrupt request) stay clear.
constexpr uint8_t ACIA_STATUS_IDLE = 0x02;

// The chip as the bus sees it (it keeps no state).
IoPlugin acia_io_plugin();
