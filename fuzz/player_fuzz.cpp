// Load and play: the input is a music file for player_load_memory. When it
// loads, every track of the disk (the first TRACKS_PLAYED) is played for
// PLAY_TICKS replay ticks (or until it stops), at an output rate the input's
// length picks. Loading must fail cleanly or play; a routine that never
// returns must be stopped by the engine's instruction bounds (one per tick,
// from its length, and one for init), the same a user's render has: an input
// that is slow within those bounds is slow for a user too, and libFuzzer
// reports it as a timeout. Only the init bound is lowered here, through the
// CPU's own guard: an init that runs into empty memory is the most common
// mutant, and at the engine's bound each would cost seconds of the
// instrumented build. Every block must be released with the engine.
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

// Enough ticks to pass a replay's first sequencer steps, few enough for
// hundreds of inputs a second.
constexpr int PLAY_TICKS = 10;
constexpr int32_t TRACKS_PLAYED = 3;
// Above the inits of our own files and the bound of every tick down to 40 Hz;
// below the largest real init (0.71 million), which this harness takes for a
// runaway.
constexpr uint32_t FUZZ_RUN_MAX_INSTRUCTIONS = 200'000;
constexpr size_t INPUT_MAX_BYTES = 1u << 20;
// Output rates, picked by the input's length: mostly the default, sometimes
// the lowest and the highest the chips accept.
constexpr int32_t RATES[] = {PLAYER_OUTPUT_RATE, PLAYER_OUTPUT_RATE, ENGINE_MIN_RATE, ENGINE_MAX_RATE};

// Plays ticks of the current track (requested endless, so that it stays):
// pulls one frame, which starts a new tick, then the rest of that tick's
// frames. Stops early when the track ends or fails.
void play_ticks(PlayerEngine* engine, std::vector<uint32_t>& out) {
    for (int tick = 0; tick < PLAY_TICKS; ++tick) {
        const int r = player_render_from(engine, out.data(), 1);
        if (r < 0 || r == PLAYER_RENDER_STOPPED || !engine->track) return;
        const int32_t rest = std::min(engine->pending_count, int32_t(out.size()));
        if (rest > 0 && player_render_from(engine, out.data(), rest) < 0) return;
    }
}

}  // namespace

extern "C" int FUZZ_ENTRY(const uint8_t* data, size_t size) {
    if (size > INPUT_MAX_BYTES) return 0;
    // An engine takes one file: every input gets an engine of its own, made
    // and driven through the calls that name it.
    const long before = fuzz_live_blocks;
    PlayerParams params{};
    params.alloc = fuzz_counted_alloc;
    params.release = fuzz_counted_release;
    PlayerEngine* engine = player_new(&params);
    if (!engine) return 0;
    engine->cpu.run_max_instructions = FUZZ_RUN_MAX_INSTRUCTIONS;
    player_set_sampling_rate(RATES[size % std::size(RATES)], engine);
    static std::vector<uint32_t> out(1u << 16);
    if (player_load_memory_into(engine, data, int32_t(size)) == 0 && engine->disk) {
        const int32_t tracks = std::min(engine->disk->track_count, TRACKS_PLAYED);
        for (int32_t track = 1; track <= tracks; ++track) {
            if (player_play_track(engine, track, -1) != 0) std::abort();
            play_ticks(engine, out);
        }
    }
    fuzz_player_instructions = engine->cpu.instructions_executed;
    player_shutdown(engine);
    if (fuzz_live_blocks != before) std::abort();  // a block outlived the engine
    return 0;
}
