// Random 68000 code run as a routine under the instruction guard. The input's
// first 70 bytes set D0-D7, A0-A7, USP and SR (big-endian, as far as they
// go); the rest is code at 0x1000, which cpu_run_routine runs until its final
// RTS or until the guard (lowered here) stops it. RAM is zeroed for every
// input: the interrupt vectors lead to an RTE, every other vector to 0.
// Reads and writes go to RAM, its guard bytes and to I/O pages that a test
// chip serves; the sanitizers report any access outside them. The test chip
// is the interrupt source too: after the routine, each non-zero write to its
// register 0xFE (level in bits 0-2) is served as one interrupt, through the
// vector at 4 * register 0xFD when that is set, else the level's autovector.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cpu/cpu.h"
#include "fuzz/fuzz_engine.h"

// The 68000 these tests drive.
namespace {
CpuState cpu;
}  // namespace

namespace {

constexpr uint32_t CODE_ADDRESS = 0x1000;
constexpr size_t CODE_MAX_BYTES = 0x10000;
constexpr uint32_t FUZZ_RUN_MAX_INSTRUCTIONS = 20'000;
constexpr uint32_t TICK_CYCLES = 160'256;
constexpr size_t REGISTER_BYTES = 17 * 4 + 2;

struct FuzzMachine {
    uint8_t ram[CPU_RAM_ALLOC];
    uint8_t chip[256];  // one page of chip registers, mirrored over every page
};
FuzzMachine machine;

uint32_t chip_read_byte(uint32_t address, uint32_t) { return machine.chip[address & 0xFF]; }
uint32_t chip_read_word(uint32_t address, uint32_t) {
    return (uint32_t(machine.chip[address & 0xFF]) << 8) | machine.chip[(address + 1) & 0xFF];
}
uint32_t chip_read_long(uint32_t address, uint32_t cycle) {
    return (chip_read_word(address, cycle) << 16) | chip_read_word(address + 2, cycle);
}
// Handlers may pass bits above the access size; a chip keeps only its own.
void chip_write_byte(uint32_t address, uint32_t value, uint32_t) { machine.chip[address & 0xFF] = uint8_t(value); }
void chip_write_word(uint32_t address, uint32_t value, uint32_t cycle) {
    chip_write_byte(address, value >> 8, cycle);
    chip_write_byte(address + 1, value, cycle);
}
void chip_write_long(uint32_t address, uint32_t value, uint32_t cycle) {
    chip_write_word(address, value >> 16, cycle);
    chip_write_word(address + 2, value, cycle);
}

constexpr uint32_t IRQ_LEVEL_REGISTER = 0xFE;
constexpr uint32_t IRQ_VECTOR_REGISTER = 0xFD;
constexpr uint32_t AUTOVECTORS = 0x64;
constexpr uint32_t RTE_ADDRESS = 0x0F00;

IrqRequest fuzz_request;

IrqRequest* chip_interrupt(uint32_t, uint32_t cycle_limit) {
    const uint32_t level = machine.chip[IRQ_LEVEL_REGISTER] & 7;
    if (level == 0) return nullptr;
    machine.chip[IRQ_LEVEL_REGISTER] = 0;
    const uint32_t vector = machine.chip[IRQ_VECTOR_REGISTER];
    fuzz_request.vector_addr = vector ? 4 * vector : AUTOVECTORS + 4 * (level - 1);
    fuzz_request.level = int(level);
    fuzz_request.cycle = int(cycle_limit / 2);
    return &fuzz_request;
}

IoPlugin irq_chip = {nullptr, nullptr, "fuzz irq", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     io_interrupt_of<chip_interrupt>, io_next_interrupt_none, io_adjust_none, nullptr};

void write_be32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

uint32_t take_be(const uint8_t*& data, size_t& size, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes && size > 0; ++i, --size) v = (v << 8) | *data++;
    return v;
}

}  // namespace

extern "C" int FUZZ_ENTRY(const uint8_t* data, size_t size) {
    std::memset(&machine, 0, sizeof machine);
    cpu_attach_memory(cpu, machine.ram);
    cpu_detach_plugins(cpu);
    cpu.irq_source = &irq_chip;
    for (uint32_t v = 0; v < 7; ++v) write_be32(machine.ram + AUTOVECTORS + 4 * v, RTE_ADDRESS);
    machine.ram[RTE_ADDRESS] = 0x4E;
    machine.ram[RTE_ADDRESS + 1] = 0x73;
    static constexpr IoReadFn reads[3] = {io_read_of<chip_read_byte>, io_read_of<chip_read_word>, io_read_of<chip_read_long>};
    static constexpr IoWriteFn writes[3] = {io_write_of<chip_write_byte>, io_write_of<chip_write_word>, io_write_of<chip_write_long>};
    for (int page = 0; page < 256; ++page) cpu_map_page(cpu, reads, writes, page);
    cpu.run_max_instructions = FUZZ_RUN_MAX_INSTRUCTIONS;

    const size_t header = size < REGISTER_BYTES ? size : REGISTER_BYTES;
    const uint8_t* p = data;
    size_t left = header;
    for (uint32_t& r : cpu.d) r = take_be(p, left, 4);
    for (uint32_t& r : cpu.a) r = take_be(p, left, 4);
    cpu.usp = take_be(p, left, 4);
    cpu.sr = take_be(p, left, 2);
    cpu.pc = CODE_ADDRESS;
    cpu.cycle = 0;
    size_t code = size - header;
    if (code > CODE_MAX_BYTES) code = CODE_MAX_BYTES;
    std::memcpy(machine.ram + CODE_ADDRESS, data + header, code);

    const uint32_t stack = cpu.a[7];
    const uint64_t before = cpu.instructions_executed;
    const int result = cpu_run_routine(cpu, TICK_CYCLES);
    // The guard holds: no run executes more than the bound, and the run
    // leaves PC, A7 and the cycle stamp as the caller expects and SR a
    // 16-bit value.
    if (cpu.instructions_executed - before > FUZZ_RUN_MAX_INSTRUCTIONS) std::abort();
    if (cpu.pc != CODE_ADDRESS || cpu.a[7] != stack || cpu.cycle != TICK_CYCLES) std::abort();
    if (cpu.sr > 0xFFFF) std::abort();
    if (result != CPU_RUN_OK && result != CPU_RUN_RUNAWAY) std::abort();
    cpu.irq_source = nullptr;
    return 0;
}
