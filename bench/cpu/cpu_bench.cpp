// Emulated 68000 instructions per second on the benchmark program, a mix of
// what a replay tick does (copies, a sample mixer loop, MOVEM, subroutines,
// shifts, table lookups, branches). Before timing, one run of 5,000 passes
// must reproduce the program's reference checksums. A second case calls a
// replay-like routine through cpu_run_routine, the way the engine runs a tick.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>
#include <string>

#include "bench/cpu/bench_program.h"
#include "cpu/cpu.h"

namespace {

CpuState& cpu = bench_cpu;
constexpr uint32_t CHECK_PASSES = 5000;
constexpr uint32_t CHECKSUM_FNV_5000 = 0xC9691ADA;
constexpr uint32_t RAM_FNV_5000 = 0x90E34E58;
constexpr uint32_t PASSES_PER_ITERATION = 100;

bool reproduces_reference(benchmark::State& state) {
    std::string error;
    if (bench_program_load(bench_program_path(), error) < 0) {
        state.SkipWithError(("benchmark program absent: " + error).c_str());
        return false;
    }
    bench_program_run(CHECK_PASSES);
    if (bench_program.checksum_fnv != CHECKSUM_FNV_5000 || bench_program_ram_fnv() != RAM_FNV_5000) {
        state.SkipWithError("the CPU does not reproduce the reference checksums");
        return false;
    }
    return true;
}

void BM_BenchProgram(benchmark::State& state) {
    if (!reproduces_reference(state)) return;
    std::string error;
    bench_program_load(bench_program_path(), error);
    // Two passes first: the one-time set-up, and one pass to learn its length.
    bench_program_run(2);
    const uint64_t start = bench_program.instructions;
    const uint64_t per_iteration = bench_program.pass_instructions * PASSES_PER_ITERATION;
    for (auto _ : state) bench_program_step(per_iteration);
    const double executed = double(bench_program.instructions - start);
    if (bench_program.passes != 2 + PASSES_PER_ITERATION * uint32_t(state.iterations()))
        state.SkipWithError("the timed passes did not end where they should");
    state.counters["instructions/s"] = benchmark::Counter(executed, benchmark::Counter::kIsRate);
    state.counters["instructions"] = executed;
}
BENCHMARK(BM_BenchProgram)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// --- a replay-like tick through cpu_run_routine ---------------------------------

constexpr uint8_t mix_tick[] = {
#include "bench/cpu/mix_tick.inc"
};
constexpr uint32_t MIX_ORIGIN = 0x2000;
constexpr uint32_t MIX_SAMPLES = 0x10000;
constexpr uint32_t MIX_VOICES = 0x11000;
constexpr int MIX_VOICE_COUNT = 4;
constexpr int MIX_LENGTH = 256;
constexpr uint32_t MIX_STACK = 0x80000;
constexpr uint32_t MIX_TICK_CYCLES = 160256;  // one 50 Hz tick of an 8 MHz CPU

uint8_t mix_ram[CPU_RAM_ALLOC];

uint8_t mix_sample(int voice, int i) { return uint8_t((i * (voice + 1) * 3) ^ (voice << 5)); }
uint32_t mix_step(int voice) { return 0x8000 + uint32_t(voice) * 0x5321; }
uint16_t mix_volume(int voice) { return uint16_t(16 + voice * 12); }

// Fresh RAM with the routine, the samples and the voices; PC at the routine.
void mix_setup() {
    cpu_attach_memory(cpu, mix_ram);
    std::memcpy(mix_ram + MIX_ORIGIN, mix_tick, sizeof mix_tick);
    for (int v = 0; v < MIX_VOICE_COUNT; ++v) {
        for (int i = 0; i < MIX_LENGTH; ++i) mix_ram[MIX_SAMPLES + v * MIX_LENGTH + i] = mix_sample(v, i);
        const uint32_t at = MIX_VOICES + uint32_t(v) * 12;
        bus_write_long(cpu, at, 0);
        bus_write_long(cpu, at + 4, mix_step(v));
        bus_write_word(cpu, at + 8, mix_volume(v));
    }
    cpu.pc = MIX_ORIGIN;
    cpu.a[7] = MIX_STACK;
}

// D0 after the first tick, computed here from the routine's description.
uint32_t mix_expected_first_tick() {
    int16_t mix[MIX_LENGTH] = {};
    for (int v = 0; v < MIX_VOICE_COUNT; ++v) {
        uint32_t position = 0;
        for (int i = 0; i < MIX_LENGTH; ++i) {
            const int16_t sample = int8_t(mix_sample(v, int((position >> 16) & 0xFF)));
            const int16_t product = int16_t(uint16_t(sample * int16_t(mix_volume(v))));
            mix[i] = int16_t(uint16_t(mix[i] + (product >> 6)));
            position += mix_step(v);
        }
    }
    uint32_t sum = 0;
    for (int16_t word : mix) sum = std::rotl(sum + uint32_t(int32_t(word)), 1);
    return sum;
}

void BM_RunRoutine(benchmark::State& state) {
    mix_setup();
    if (cpu_run_routine(cpu, MIX_TICK_CYCLES) != CPU_RUN_OK || cpu.d[0] != mix_expected_first_tick()) {
        state.SkipWithError("the replay-like routine does not give the mix computed on the host");
        return;
    }
    const uint64_t start = cpu.instructions_executed;
    int failed = 0;
    for (auto _ : state) failed |= cpu_run_routine(cpu, MIX_TICK_CYCLES);
    if (failed != CPU_RUN_OK) state.SkipWithError("a timed tick did not return");
    const double executed = double(cpu.instructions_executed - start);
    state.counters["instructions/s"] = benchmark::Counter(executed, benchmark::Counter::kIsRate);
    state.counters["instructions/tick"] = executed / double(state.iterations());
}
BENCHMARK(BM_RunRoutine)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
