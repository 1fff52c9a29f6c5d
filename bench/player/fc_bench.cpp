// Future Composer playback speed on the real modules of the shared corpus,
// as seconds of music per second of CPU time ("music_s" rate counter).
//   BM_FcRoutine: the fc13_14 play routine alone, Paula's page a recorder.
//   BM_FcEngine:  player_render through the engine: routine, Paula, mixing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/player/engine_render.h"
#include "bench/player/routine_play.h"
#include "tests/player/fc_rig.h"
#include "tests/support.h"

namespace {

std::vector<std::filesystem::path> corpus() {
    std::vector<std::filesystem::path> files;
    for (const char* kind : {"fc13", "fc14"}) {
        const std::filesystem::path dir = std::filesystem::path(MOONSWEEP_SHARED_DIR) / "music" / kind;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

void BM_FcRoutine(benchmark::State& state, std::filesystem::path file) {
    FcRig rig;
    bench_routine_play(state, rig, read_file(file));
}

void BM_FcEngine(benchmark::State& state, std::filesystem::path file) { bench_engine_render(state, read_file(file)); }

const bool registered = [] {
    for (const auto& f : corpus()) {
        const std::string name = f.filename().string();
        benchmark::RegisterBenchmark(("BM_FcRoutine/" + name).c_str(), BM_FcRoutine, f);
        benchmark::RegisterBenchmark(("BM_FcEngine/" + name).c_str(), BM_FcEngine, f);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
