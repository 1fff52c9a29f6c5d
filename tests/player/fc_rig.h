// Runs the fc13_14 routine on the emulated 68000 without the engine: the
// shared routine rig (paula_recorder.h) with the fc13_14 bytes at 0x8000 and
// the module behind them, as a track set-up places them; Paula's page is a
// recorder that logs every register write with its tick number.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/player/paula_recorder.h"

constexpr uint32_t FC_RIG_ROUTINE_ADDRESS = 0x8000;

std::vector<uint8_t> fc_rig_routine();  // the routine's bytes

class FcRig : public RoutineRig {
public:
    FcRig();
    // Where the routine keeps its built-in waves (0 if not found).
    uint32_t waves_address() const;
};
