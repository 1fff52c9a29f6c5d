// Load and play: the input is a music file for player_load_memory. When it
// loads, every track of the disk is played for PLAY_TICKS replay ticks (or
// until it stops), at an output rate the input's length picks. Loading must
// fail cleanly or play; a routine that never returns must be stopped by the
// instruction guard, which is lowered here so that a runaway costs little
// time. Every block must be released with the engine.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "cpu/cpu.h"
#include "fuzz/fuzz_engine.h"
#include "player/engine.h"
#include "player/music_disk.h"
#include "player/player.h"

namespace {

constexpr int PLAY_TICKS = 200;
// Real replay ticks stay far below this (a few thousand instructions); an
// init that unpacks a large file may not, and then fails like a runaway
// routine.
constexpr uint32_t FUZZ_RUN_MAX_INSTRUCTIONS = 1'000'000;
// A replay may spend nearly the bound in every tick of every track without
// running away; past this many instructions an input plays no further.
constexpr uint64_t FUZZ_INPUT_MAX_INSTRUCTIONS = 8'000'000;
constexpr size_t MAX_INPUT = 1u << 20;
// Output rates, picked by the input's length: mostly the default, sometimes
// the lowest and the highest the chips accept.
constexpr int32_t RATES[] = {PLAYER_OUTPUT_RATE, PLAYER_OUTPUT_RATE, ENGINE_MIN_RATE, ENGINE_MAX_RATE};

// Plays ticks of the current track (requested endless, so that it stays):
// pulls one frame, which starts a new tick, then the rest of that tick's
// frames. Stops early when the track ends or fails, or the input's
// instructions are spent.
void play_ticks(PlayerEngine* engine, std::vector<uint32_t>& out, uint64_t instruction_limit) {
    for (int tick = 0; tick < PLAY_TICKS && cpu_instructions_executed < instruction_limit; ++tick) {
        const int r = player_render(out.data(), 1);
        if (r < 0 || r == PLAYER_RENDER_STOPPED || !engine->track) return;
        const int32_t rest = std::min(engine->pending_count, int32_t(out.size()));
        if (rest > 0 && player_render(out.data(), rest) < 0) return;
    }
}

}  // namespace

extern "C" int FUZZ_ENTRY(const uint8_t* data, size_t size) {
    if (size > MAX_INPUT) return 0;
    cpu_run_max_instructions = FUZZ_RUN_MAX_INSTRUCTIONS;
    // An engine takes one file: every input gets a new one.
    player_shutdown(engine_current());
    const long before = fuzz_live_blocks;
    PlayerEngine* engine = fuzz_engine();
    if (!engine) return 0;
    player_set_sampling_rate(RATES[size % std::size(RATES)], engine);
    static std::vector<uint32_t> out(1u << 16);
    if (player_load_memory(data, int32_t(size)) == 0 && engine->disk) {
        const uint64_t instruction_limit = cpu_instructions_executed + FUZZ_INPUT_MAX_INSTRUCTIONS;
        const int32_t tracks = engine->disk->track_count;
        for (int32_t track = 1; track <= tracks && cpu_instructions_executed < instruction_limit; ++track) {
            if (player_play_track(engine, track, -1) != 0) std::abort();
            play_ticks(engine, out, instruction_limit);
        }
    }
    player_shutdown(engine);
    if (fuzz_live_blocks != before) std::abort();  // a block outlived the engine
    return 0;
}
