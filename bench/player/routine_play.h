// The replay routine alone on the emulated 68000, Paula's page a recorder:
// the benchmark loop makes one play call per iteration and reports seconds
// of music per second as "music_s" and the emulated instructions per tick
// as "instr_per_tick".
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tests/player/paula_recorder.h"

inline void bench_routine_play(benchmark::State& state, RoutineRig& rig, const std::vector<uint8_t>& module) {
    if (module.empty() || !rig.load(module)) {
        state.SkipWithError("module did not build or load");
        return;
    }
    uint64_t ticks = 0;
    for (auto _ : state) {
        if (!rig.play()) {
            state.SkipWithError("routine ran away");
            return;
        }
        if (rig.writes.size() > 100000) rig.writes.clear();
        ++ticks;
    }
    constexpr double tick_seconds = double(RECORDER_TICK_CYCLES) / 8000000.0;
    state.counters["music_s"] = benchmark::Counter(double(ticks) * tick_seconds, benchmark::Counter::kIsRate);
    state.counters["instr_per_tick"] = double(rig.play_instructions) / double(ticks);
}
