// Whole ticks through the engine (routine, chips, mixing) for one module in
// memory: the benchmark loop renders one tick's worth of frames per
// iteration and reports seconds of music per second as "music_s".
#pragma once

#include "player/player.h"
#include "tests/support.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

inline void bench_engine_render(benchmark::State& state, const std::vector<uint8_t>& module) {
    PlayerEngine* engine = standard_engine();
    if (!engine || module.empty() || player_load_memory(module.data(), int32_t(module.size())) < 0) {
        if (engine) player_shutdown(engine);
        state.SkipWithError("engine did not load the module");
        return;
    }
    std::vector<uint32_t> frames(883);
    uint64_t rendered = 0;
    for (auto _ : state) {
        if (player_render(frames.data(), int32_t(frames.size())) < 0) {
            state.SkipWithError("render failed");
            break;
        }
        rendered += frames.size();
        benchmark::DoNotOptimize(frames.data());
    }
    player_shutdown(engine);
    state.counters["music_s"] = benchmark::Counter(double(rendered) / 44100.0, benchmark::Counter::kIsRate);
}
