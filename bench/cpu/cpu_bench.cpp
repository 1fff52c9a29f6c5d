// Emulated 68000 instructions per second on the benchmark program, a mix of
// what a replay tick does (copies, a sample mixer loop, MOVEM, subroutines,
// shifts, table lookups, branches). Before timing, one run of 5,000 passes
// must reproduce the program's reference checksums.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/cpu/bench_program.h"

namespace {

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

}  // namespace

BENCHMARK_MAIN();
