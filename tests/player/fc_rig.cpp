// Recorder rig for the fc13_14 routine (see fc_rig.h).
#include "tests/player/fc_rig.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>

#include "cpu/cpu.h"

namespace {

const uint8_t routine_code[] = {
#include "player/routines/fc13_14.inc"
};

constexpr int kPaulaPage = 0xF0;  // 0xDFF000 >> 8, bit 23 selects the chip pages

std::vector<PaulaWrite>* recording = nullptr;
uint32_t recording_tick = 0;

void record(uint32_t address, uint32_t value, uint32_t size) {
    if (recording) recording->push_back({recording_tick, address & 0xFFFFFF, size, value});
}
void record_byte(uint32_t address, uint32_t value, uint32_t) { record(address, value & 0xFF, 1); }
void record_word(uint32_t address, uint32_t value, uint32_t) { record(address, value & 0xFFFF, 2); }
void record_long(uint32_t address, uint32_t value, uint32_t) { record(address, value, 4); }

}  // namespace

std::vector<uint8_t> fc_rig_routine() {
    return {routine_code, routine_code + sizeof routine_code};
}

FcRig::FcRig() : ram_(CPU_RAM_ALLOC) {}

FcRig::~FcRig() {
    recording = nullptr;
    cpu_unmap_page(kPaulaPage);
}

bool FcRig::run(uint32_t entry, uint32_t cycles) {
    cpu.pc = FC_RIG_ROUTINE_ADDRESS + entry;
    cpu.a[7] = 0x7FFF0;
    cpu.sr = 0x2300;
    recording = &writes;
    recording_tick = tick_;
    const int r = cpu_run_routine(cycles);
    return r == CPU_RUN_OK;
}

bool FcRig::load(const std::vector<uint8_t>& module) {
    writes.clear();
    tick_ = 0;
    play_instructions = 0;
    if (cpu_attach_memory(ram_.data()) != 0) return false;
    module_address_ = FC_RIG_ROUTINE_ADDRESS + ((sizeof routine_code + 1) & ~1u);
    if (module_address_ + module.size() > 0x7F000) return false;
    std::memcpy(&ram_[FC_RIG_ROUTINE_ADDRESS], routine_code, sizeof routine_code);
    std::memcpy(&ram_[module_address_], module.data(), module.size());
    const IoReadFn reads[3] = {io_read_none, io_read_none, io_read_none};
    const IoWriteFn writes_fn[3] = {record_byte, record_word, record_long};
    cpu_map_page(reads, writes_fn, kPaulaPage);
    cpu.a[0] = module_address_;
    return run(0, 0);
}

bool FcRig::play() {
    ++tick_;
    const uint64_t before = cpu_instructions_executed;
    const bool ok = run(8, FC_RIG_TICK_CYCLES);
    play_instructions += cpu_instructions_executed - before;
    return ok;
}

bool FcRig::exit() { return run(4, 0); }

uint32_t FcRig::waves_address() const {
    const std::vector<uint8_t> waves = fc_model_builtin_waves();
    const auto* begin = routine_code;
    const auto* end = routine_code + sizeof routine_code;
    const auto* at = std::search(begin, end, waves.begin(), waves.end());
    return at == end ? 0 : FC_RIG_ROUTINE_ADDRESS + uint32_t(at - begin);
}

namespace {

std::string describe(const std::vector<PaulaWrite>& w, size_t from) {
    std::ostringstream s;
    s << std::hex;
    for (size_t i = from; i < w.size(); ++i)
        s << "  " << w[i].address << "." << w[i].size << " = " << w[i].value << "\n";
    return s.str();
}

}  // namespace

std::string fc_compare_with_model(FcRig& rig, FcModel& model, uint32_t ticks) {
    std::vector<PaulaWrite> expected;
    for (uint32_t t = 0; t < ticks; ++t) {
        const size_t from = rig.writes.size();
        if (!rig.play()) return "tick " + std::to_string(rig.tick()) + ": the routine ran away";
        expected.clear();
        model.play(expected);
        const bool same = rig.writes.size() - from == expected.size() &&
                          std::equal(expected.begin(), expected.end(), rig.writes.begin() + long(from));
        if (!same) {
            return "tick " + std::to_string(rig.tick()) + ": routine wrote\n" +
                   describe(rig.writes, from) + "model expects\n" + describe(expected, 0);
        }
    }
    return {};
}
