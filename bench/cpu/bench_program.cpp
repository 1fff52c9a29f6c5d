// Loader, pass port and run loop of the 68000 benchmark program.
#include "bench/cpu/bench_program.h"

#include <cstdio>
#include <vector>

#include "cpu/cpu.h"

CpuState bench_cpu;

BenchProgram bench_program;

namespace {

constexpr uint32_t LOAD_ADDRESS = 0x1000;
constexpr uint32_t INITIAL_SP = 0x80000;
constexpr int PASS_PAGE = 0xFF;        // 0xFFFF00, bit 23 set: I/O page 0xFF
constexpr uint32_t PASS_PORT = 0x00;   // low byte of the port address

struct BenchMachine {
    uint8_t ram[CPU_RAM_ALLOC];
    uint64_t second_pass_instructions;
    uint64_t instructions_at_last_pass;
};
BenchMachine machine;

void pass_done(uint32_t address, uint32_t value, uint32_t) {
    if ((address & 0xFF) != PASS_PORT) return;
    BenchProgram& b = bench_program;
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    b.checksum_fnv = bench_fnv1a(b.checksum_fnv, bytes, 4);
    b.last_checksum = value;
    b.pass_instructions = b.instructions - machine.instructions_at_last_pass;
    machine.instructions_at_last_pass = b.instructions;
    ++b.passes;
    if (b.passes == 1) b.first_pass_instructions = b.pass_instructions;
    if (b.passes == 2) machine.second_pass_instructions = b.pass_instructions;
    if (b.passes > 2 && b.pass_instructions != machine.second_pass_instructions) b.later_passes_equal = false;
}

}  // namespace

uint32_t bench_fnv1a(uint32_t hash, const uint8_t* bytes, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) hash = (hash ^ bytes[i]) * FNV_PRIME;
    return hash;
}

std::string bench_program_path() { return std::string(MOONSWEEP_SHARED_DIR) + "/bench/bench.bin"; }

int bench_program_load(const std::string& path, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path;
        return -1;
    }
    std::vector<uint8_t> code(CPU_RAM_SIZE - LOAD_ADDRESS + 1);
    const size_t length = std::fread(code.data(), 1, code.size(), f);
    std::fclose(f);
    if (length == 0 || length > CPU_RAM_SIZE - LOAD_ADDRESS) {
        error = path + " is empty or larger than the RAM above 0x1000";
        return -1;
    }

    cpu_attach_memory(bench_cpu, machine.ram);
    for (size_t i = 0; i < length; ++i) machine.ram[LOAD_ADDRESS + i] = code[i];
    static constexpr IoReadFn reads[3] = {io_read_none, io_read_none, io_read_none};
    static constexpr IoWriteFn writes[3] = {io_write_none, io_write_none, io_write_of<pass_done>};
    cpu_map_page(bench_cpu, reads, writes, PASS_PAGE);
    // The reset vector: initial SSP at 0, initial PC at 4, as a 68000 reads them.
    bus_write_long(bench_cpu, 0, INITIAL_SP);
    bus_write_long(bench_cpu, 4, LOAD_ADDRESS);
    bench_cpu.a[7] = bus_read_long(bench_cpu, 0);
    bench_cpu.pc = bus_read_long(bench_cpu, 4);
    bench_cpu.sr = 0x2700;

    bench_program = BenchProgram{};
    bench_program.checksum_fnv = FNV_OFFSET;
    bench_program.later_passes_equal = true;
    machine.second_pass_instructions = 0;
    machine.instructions_at_last_pass = 0;
    return 0;
}

void bench_program_run(uint32_t passes) {
    // The port write happens inside the step, so the count already includes it.
    uint32_t pc = bench_cpu.pc;
    while (bench_program.passes < passes) {
        ++bench_program.instructions;
        pc = cpu_step_at(bench_cpu, pc);
    }
}

void bench_program_step(uint64_t count) {
    // The loop of cpu_run_routine, without its stack test.
    uint32_t pc = bench_cpu.pc;
    for (uint64_t i = 0; i < count; ++i) pc = cpu_step_at(bench_cpu, pc);
    bench_program.instructions += count;
}

// The reference figures come from a machine with 512 KiB of RAM: the hash
// covers as much of ours.
constexpr uint32_t REFERENCE_RAM_SIZE = 0x80000;
static_assert(REFERENCE_RAM_SIZE <= CPU_RAM_SIZE);
uint32_t bench_program_ram_fnv() { return bench_fnv1a(FNV_OFFSET, machine.ram, REFERENCE_RAM_SIZE); }
