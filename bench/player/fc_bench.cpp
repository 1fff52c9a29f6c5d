// Future Composer playback speed on the real modules of the shared corpus,
// as seconds of music per second of CPU time ("music_s" rate counter).
//   BM_FcRoutine: the fc13_14 play routine alone, Paula's page a recorder.
//   BM_FcEngine:  player_render through the engine: routine, Paula, mixing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/player/engine_render.h"
#include "tests/player/fc_rig.h"

namespace {

constexpr double kTickSeconds = 160256.0 / 8000000.0;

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

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_FcRoutine(benchmark::State& state, std::filesystem::path file) {
    const std::vector<uint8_t> module = read_file(file);
    FcRig rig;
    if (!rig.load(module)) {
        state.SkipWithError("module does not load");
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
    state.counters["music_s"] = benchmark::Counter(double(ticks) * kTickSeconds, benchmark::Counter::kIsRate);
    state.counters["instr_per_tick"] = double(rig.play_instructions) / double(ticks);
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
