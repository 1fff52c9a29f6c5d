// Load and play: the input is a music file for player_load_memory. When it
// loads, every track of the disk is played for PLAY_TICKS replay ticks (or
// until it stops). Loading must fail cleanly or play; a routine that never
// returns must be stopped by the instruction guard, which is lowered here so
// that a runaway costs little time.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cpu/cpu.h"
#include "fuzz/fuzz_engine.h"
#include "player/engine.h"
#include "player/music_disk.h"
#include "player/player.h"

namespace {

constexpr int PLAY_TICKS = 200;
// Real replay ticks stay far below this; an init that unpacks a large file
// may not, and then fails like a runaway routine.
constexpr uint32_t FUZZ_RUN_MAX_INSTRUCTIONS = 2'000'000;
constexpr size_t MAX_INPUT = 1u << 20;

// Plays ticks of the current track (requested endless, so that it stays): pulls one frame, which starts a new
// tick, then the rest of that tick's frames. Stops early when the track
// ends or fails.
void play_ticks(PlayerEngine* engine, std::vector<uint32_t>& out) {
    for (int tick = 0; tick < PLAY_TICKS; ++tick) {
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
    static std::vector<uint32_t> out(1u << 16);
    if (player_load_memory(data, int32_t(size)) == 0 && engine->disk) {
        const int32_t tracks = engine->disk->track_count;
        for (int32_t track = 1; track <= tracks; ++track) {
            if (player_play_track(engine, track, -1) != 0) std::abort();
            play_ticks(engine, out);
        }
    }
    player_shutdown(engine);
    if (fuzz_live_blocks != before) std::abort();  // a block outlived the engine
    return 0;
}
