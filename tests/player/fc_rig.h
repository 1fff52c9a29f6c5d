// Runs the fc13_14 routine on the emulated 68000 without the engine: routine
// and module placed in RAM as a track set-up places them, Paula's page taken
// by a recorder that logs every register write with its tick number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/player/fc_model.h"

constexpr uint32_t FC_RIG_ROUTINE_ADDRESS = 0x8000;
constexpr uint32_t FC_RIG_TICK_CYCLES = 160256;

std::vector<uint8_t> fc_rig_routine();  // the routine's bytes

class FcRig {
public:
    FcRig();
    ~FcRig();
    FcRig(const FcRig&) = delete;
    FcRig& operator=(const FcRig&) = delete;

    // Fresh RAM, routine and module in place, init run. False if the module
    // does not fit or init ran away.
    bool load(const std::vector<uint8_t>& module);
    // One play call; false if it ran away.
    bool play();
    bool exit();

    uint32_t module_address() const { return module_address_; }
    // Where the routine keeps its built-in waves (0 if not found).
    uint32_t waves_address() const;
    const uint8_t* ram() const { return ram_.data(); }
    uint32_t tick() const { return tick_; }
    std::vector<PaulaWrite> writes;  // everything recorded since load
    uint64_t play_instructions = 0;  // instructions of all play calls

private:
    bool run(uint32_t entry, uint32_t cycles);
    std::vector<uint8_t> ram_;
    uint32_t module_address_ = 0;
    uint32_t tick_ = 0;
};

// Steps routine and model side by side for ticks ticks after both ran init;
// returns an empty string, or a description of the first difference.
std::string fc_compare_with_model(FcRig& rig, FcModel& model, uint32_t ticks);
