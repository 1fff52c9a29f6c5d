// Runs an Amiga replay routine on the emulated 68000 without the engine:
// routine and module placed in fresh RAM as a track set-up places them
// (module behind the routine, rounded up to even), init, play and exit
// entered by the routine convention. Paula's page is taken by a recorder
// that logs every register write with its tick number and size and serves
// the beam byte at 0xDFF006 as Paula does (each byte read returns the count
// and advances it; a new tick starts it at 0). The page of 0xBFE001 (the
// Amiga's filter control) is recorded too; no chip answers there.
//
// Header only; link ms_cpu. One rig records at a time.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cpu/cpu.h"

struct RecordedWrite {
    uint32_t tick;     // 0 for init, n for the n-th play call
    uint32_t address;  // 24-bit bus address, 0xDFFxxx or 0xBFExxx
    uint32_t size;     // 1, 2 or 4 bytes
    uint32_t value;
    bool operator==(const RecordedWrite&) const = default;
};

constexpr uint32_t RECORDER_TICK_CYCLES = 160256;

// The chip pages the recorder takes (address bit 23 selects the chip pages,
// bits 8-15 the page).
constexpr int RECORDER_PAULA_PAGE = 0xF0;   // 0xDFF000
constexpr int RECORDER_FILTER_PAGE = 0xE0;  // 0xBFE000

struct PaulaRecorder {
    std::vector<RecordedWrite>* writes = nullptr;
    uint32_t tick = 0;
    uint8_t beam = 0;
    uint64_t beam_reads = 0;
};
inline PaulaRecorder paula_recorder;

inline void paula_recorder_log(uint32_t address, uint32_t value, uint32_t size) {
    if (paula_recorder.writes)
        paula_recorder.writes->push_back({paula_recorder.tick, address & 0xFFFFFF, size, value});
}
inline void paula_recorder_byte(uint32_t a, uint32_t v, uint32_t) { paula_recorder_log(a, v & 0xFF, 1); }
inline void paula_recorder_word(uint32_t a, uint32_t v, uint32_t) { paula_recorder_log(a, v & 0xFFFF, 2); }
inline void paula_recorder_long(uint32_t a, uint32_t v, uint32_t) { paula_recorder_log(a, v, 4); }
inline uint32_t paula_recorder_read_byte(uint32_t address, uint32_t) {
    if ((address & 0xFF) != 0x06) return 0;
    ++paula_recorder.beam_reads;
    return paula_recorder.beam++;
}

class RoutineRig {
public:
    RoutineRig(const uint8_t* code, uint32_t code_size, uint32_t address = 0x8000)
        : code_(code), code_size_(code_size), routine_(address), ram_(CPU_RAM_ALLOC) {}
    ~RoutineRig() {
        paula_recorder.writes = nullptr;
        cpu_unmap_page(cpu, RECORDER_PAULA_PAGE);
        cpu_unmap_page(cpu, RECORDER_FILTER_PAGE);
    }
    RoutineRig(const RoutineRig&) = delete;
    RoutineRig& operator=(const RoutineRig&) = delete;

    // Fresh RAM, routine and module in place, init run with A0 = module.
    // False if the module does not fit below the stack or init ran away.
    bool load(const std::vector<uint8_t>& module) {
        writes.clear();
        tick_ = 0;
        play_instructions = 0;
        std::fill(ram_.begin(), ram_.end(), 0);
        if (cpu_attach_memory(cpu, ram_.data()) != 0) return false;
        module_ = routine_ + ((code_size_ + 1) & ~1u);
        if (module_ + module.size() > 0x7F000) return false;
        std::memcpy(&ram_[routine_], code_, code_size_);
        std::memcpy(&ram_[module_], module.data(), module.size());
        const IoReadFn reads[3] = {io_read_of<paula_recorder_read_byte>, io_read_none, io_read_none};
        const IoWriteFn logs[3] = {io_write_of<paula_recorder_byte>, io_write_of<paula_recorder_word>, io_write_of<paula_recorder_long>};
        cpu_map_page(cpu, reads, logs, RECORDER_PAULA_PAGE);
        cpu_map_page(cpu, reads, logs, RECORDER_FILTER_PAGE);
        for (int i = 0; i < 8; ++i) cpu.d[i] = cpu.a[i] = 0;
        cpu.a[0] = module_;
        return run(0, 0);
    }
    // One play call; false if it ran away.
    bool play() {
        ++tick_;
        const uint64_t before = cpu.instructions_executed;
        const bool ok = run(8, RECORDER_TICK_CYCLES);
        play_instructions += cpu.instructions_executed - before;
        return ok;
    }
    bool exit() { return run(4, 0); }

    uint32_t routine_address() const { return routine_; }
    uint32_t module_address() const { return module_; }
    const uint8_t* ram() const { return ram_.data(); }
    uint32_t tick() const { return tick_; }
    std::vector<RecordedWrite> writes;  // everything recorded since load
    uint64_t play_instructions = 0;     // instructions of all play calls

private:
    bool run(uint32_t entry, uint32_t cycles) {
        cpu.pc = routine_ + entry;
        cpu.a[7] = 0x7FFF0;
        cpu.sr = 0x2300;
        paula_recorder.writes = &writes;
        paula_recorder.tick = tick_;
        paula_recorder.beam = 0;
        return cpu_run_routine(cpu, cycles) == CPU_RUN_OK;
    }

    const uint8_t* code_;
    uint32_t code_size_;
    uint32_t routine_;
    CpuState cpu;
    std::vector<uint8_t> ram_;
    uint32_t module_ = 0;
    uint32_t tick_ = 0;
};

// The writes w[from..] one a line, for failure messages.
inline std::string describe_writes(const std::vector<RecordedWrite>& w, size_t from = 0) {
    std::ostringstream s;
    s << std::hex;
    for (size_t i = from; i < w.size(); ++i)
        s << "  " << w[i].address << "." << w[i].size << " = " << w[i].value << "\n";
    return s.str();
}

// Steps rig and model side by side for ticks ticks after both ran init. The
// model's play(out) appends the writes it expects; a model with an
// `unmodelled` flag ends the comparison when it sets it. Returns an empty
// string, or a description of the first difference.
template <class Model>
std::string compare_routine_with_model(RoutineRig& rig, Model& model, uint32_t ticks) {
    std::vector<RecordedWrite> expected;
    for (uint32_t t = 0; t < ticks; ++t) {
        const size_t from = rig.writes.size();
        const std::string at = "tick " + std::to_string(rig.tick() + 1) + ": ";
        if (!rig.play()) return at + "the routine ran away";
        expected.clear();
        model.play(expected);
        if constexpr (requires { model.unmodelled; }) {
            if (model.unmodelled) return at + "the module took the routine where the model cannot follow";
        }
        const auto recorded = rig.writes.begin() + long(from);
        if (rig.writes.end() - recorded != long(expected.size()) ||
            !std::equal(expected.begin(), expected.end(), recorded))
            return at + "routine wrote\n" + describe_writes(rig.writes, from) + "model expects\n" +
                   describe_writes(expected);
    }
    return {};
}
