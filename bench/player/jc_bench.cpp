// JamCracker playback speed, as seconds of music per second of CPU time
// ("music_s" rate counter), on two generated modules:
//   example: tools/jcwrite/example.jcs, a short tune;
//   busy:    every voice a phase-mixed wave instrument with an arpeggio, a
//            new row every tick: the routine's heaviest tick.
//   BM_JcRoutine: the play routine alone, Paula's page a recorder; reports
//                 the emulated instructions per tick ("instr_per_tick").
//   BM_JcEngine:  player_render through the engine, 883 frames a call.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/player/engine_render.h"
#include "bench/player/routine_play.h"
#include "tests/player/paula_recorder.h"
#include "tests/support.h"
#include "tools/jcwrite/jcwrite.h"

namespace {

const uint8_t jc_code[] = {
#include "player/routines/jamcracker.inc"
};

std::vector<uint8_t> example_module() {
    const std::string dir = std::string(MOONSWEEP_SOURCE_DIR) + "/tools/jcwrite";
    const std::string source = read_text(dir + "/example.jcs");
    std::vector<uint8_t> module;
    std::string error;
    if (jc_write_module(source, dir, &module, &error) < 0) module.clear();
    return module;
}

std::vector<uint8_t> busy_module() {
    JcModule m;
    JcInstrument wave{"wave", JC_FLAG_LOOP | JC_FLAG_WAVE, std::vector<uint8_t>(512)};
    for (size_t i = 0; i < wave.sample.size(); ++i) wave.sample[i] = uint8_t(i * 13);
    m.instruments = {wave};
    JcPattern p{64, {}};
    for (int r = 0; r < 64; ++r) {
        JcRow row;
        for (uint8_t v = 0; v < 4; ++v)
            row[v] = {uint8_t(r % 2 ? 0 : 1 + (r + 5 * v) % 30), 0, uint8_t(r == 0 ? 1 : 0), 0x47, 0x42,
                      uint8_t(r % 16 == 0 ? 7 : 0), 0x81, 0};
        p.data.push_back(row);
    }
    m.patterns = {p};
    m.song = {0};
    std::vector<uint8_t> module;
    std::string error;
    if (jc_module_bytes(m, &module, &error) < 0) module.clear();
    return module;
}

void BM_JcRoutine(benchmark::State& state, std::vector<uint8_t> (*make)()) {
    RoutineRig rig(jc_code, sizeof jc_code);
    bench_routine_play(state, rig, make());
}

void BM_JcEngine(benchmark::State& state, std::vector<uint8_t> (*make)()) { bench_engine_render(state, make()); }

BENCHMARK_CAPTURE(BM_JcRoutine, example, example_module);
BENCHMARK_CAPTURE(BM_JcRoutine, busy, busy_module);
BENCHMARK_CAPTURE(BM_JcEngine, example, example_module);
BENCHMARK_CAPTURE(BM_JcEngine, busy, busy_module);

}  // namespace

BENCHMARK_MAIN();
