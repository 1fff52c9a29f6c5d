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
// Entry points: mfp_io_plugin (make it the CPU's irq_source), mfp_prescale_table,
// mfp_verbose, mfp_set_timer_a_input.
#pragma once

#include <atomic>
#include <cstdint>

#include "cpu/cpu.h"

// Prescaler widths in 1/192 CPU cycle by control-register prescaler field:
// 0 stops the timer, then the MC68901 dividers 4, 10, 16, 50, 64, 100, 200
// times 625.
extern const uint32_t mfp_prescale_table[8];

// Non-zero writes timer trace lines to the standard error stream: a switch
// for debugging, the same for every chip of the process.
extern std::atomic<int> mfp_verbose;

// Timer A's input line in event-count mode: the cycle of the tick of the
// first event at or after the given cycle, or 0xFFFFFFFF for none; chip is
// the chip that drives the line.
using MfpEventSource = uint32_t (*)(void* chip, uint32_t cycle);

struct MfpTimer {
    uint32_t vector_offset;  // 4 * the MC68901 interrupt channel
    uint8_t level;
    uint8_t enable_bit;      // the timer's bit in IERx and IMRx
    uint8_t bank;            // 0: IERA/IMRA, 2: IERB/IMRB
    char letter;
    uint32_t next_expiry;    // next timeout, 1/192 cycle from the start of the tick
    uint32_t counter;        // count held while stopped
    uint32_t reload;         // data register, 1-256
    uint32_t prescale;       // prescaler index, 0 when stopped
    uint32_t lost;           // timeouts skipped by the last adjust, for the trace
    IrqRequest irq;
    bool events;             // event-count mode: counter counts input events
    uint32_t event_from;     // cycle of the tick from which events still count
};

struct MfpState {
    uint8_t regs[64];
    MfpTimer timers[4];
    MfpEventSource timer_a_input;  // the wiring of timer A's input line; kept by mfp_reset
    void* timer_a_chip;
};

// The chip as the bus sees it: a plugin whose functions get mfp.
IoPlugin mfp_io_plugin(MfpState& mfp);

// Wires a chip to timer A's input (null: nothing drives it); source gets
// chip. The wiring outlasts mfp_reset.
void mfp_set_timer_a_input(MfpState& mfp, MfpEventSource source, void* chip);
