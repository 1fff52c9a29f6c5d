// The 68000 benchmark program on this CPU: bench.bin loaded at 0x1000 with
// 512 KiB of RAM, the reset vector (SSP 0x80000, PC 0x1000) at address 0,
// supervisor mode, and a pass port on I/O page 0xFF. At the end of every pass the program writes its running checksum (D6)
// as a long to 0xFFFF00; the port counts the passes and the instructions each
// one took.
//
// Entry points: bench_program_path, bench_program_load, bench_program_run,
// bench_program_step, bench_program_ram_fnv, bench_fnv1a.
#pragma once

#include <cstdint>
#include <string>

#include "cpu/cpu.h"

struct BenchProgram {
    uint32_t passes;             // passes completed
    uint32_t last_checksum;      // checksum written by the last pass
    uint32_t checksum_fnv;       // FNV-1a over every checksum, most significant byte first
    uint64_t instructions;       // instructions executed since the load
    uint64_t pass_instructions;  // instructions of the last pass, its port write included
    uint64_t first_pass_instructions;
    bool later_passes_equal;     // every pass after the first took as many instructions as the second
};
extern BenchProgram bench_program;
// The 68000 that runs the benchmark program.
extern CpuState bench_cpu;

constexpr uint32_t FNV_OFFSET = 2166136261u;
constexpr uint32_t FNV_PRIME = 16777619u;
uint32_t bench_fnv1a(uint32_t hash, const uint8_t* bytes, uint32_t length);

// MOONSWEEP_SHARED_DIR/bench/bench.bin.
std::string bench_program_path();

// Attaches fresh RAM, loads the program and resets the counters. Returns 0,
// or -1 with a message when the file is absent or does not fit.
int bench_program_load(const std::string& path, std::string& error);

// Executes instructions until `passes` passes are complete in total.
void bench_program_run(uint32_t passes);

// Executes exactly `count` instructions, without watching the pass count:
// the timed loop of the benchmark.
void bench_program_step(uint64_t count);

// FNV-1a over the first 512 KiB of emulated RAM, the reference machine's RAM.
uint32_t bench_program_ram_fnv();
