// Motorola MC68901 multi-function peripheral of the Atari ST, as far as music
// uses it: the four timers A-D in delay mode, timer A counting the events of
// its input line, and the level-6 interrupts they raise. The I/O port, the
// serial port and the interrupt pending and in-service registers are plain
// storage.
//
// Timers are not stepped. Each running timer keeps the time of its next
// timeout, in units of 1/192 CPU cycle relative to the current tick; the run
// loop asks mfp_interrupt for the timeouts inside the tick, earliest first.
//
// Bus: 0xFFFA00-0xFFFA2F, registers at the odd addresses.
//
// Entry points: mfp_plugin (make it the CPU's irq_source), mfp_prescale_table,
// mfp_verbose, mfp_set_timer_a_input.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"

// Prescaler widths in 1/192 CPU cycle by control-register prescaler field:
// 0 stops the timer, then the MC68901 dividers 4, 10, 16, 50, 64, 100, 200
// times 625.
extern const uint32_t mfp_prescale_table[8];

// Non-zero writes timer trace lines to the standard error stream.
extern int mfp_verbose;

extern IoPlugin mfp_plugin;

// Timer A's input line in event-count mode: the cycle of the tick of the
// first event at or after the given cycle, or 0xFFFFFFFF for none.
using MfpEventSource = uint32_t (*)(uint32_t cycle);
// Wires a chip to timer A's input (null: nothing drives it). The wiring
// outlasts mfp_reset.
void mfp_set_timer_a_input(MfpEventSource source);
