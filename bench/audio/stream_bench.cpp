// One refill of the sound ring as the streaming thread does it every 30 ms:
// 1,323 frames of the intro's tune rendered by the engine into the ring.
// The "realtime" counter is seconds of music per second of CPU.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/music.h"
#include "audio/sound_stream.h"
#include "platform/headless_sound.h"
#include "platform/platform.h"
#include "player/player.h"
#include "tests/support.h"

namespace {


void BM_RefillOf30Ms(benchmark::State& state) {
    const std::vector<uint8_t> song = read_file(MOONSWEEP_SOURCE_DIR "/assets/song.fc14");
    PlayerEngine* engine = standard_engine();
    if (song.empty() || !engine || player_load_memory(song.data(), int32_t(song.size())) != 0) {
        state.SkipWithError("assets/song.fc14 does not load");
        player_shutdown(engine);
        return;
    }
    player_play_track(engine, 1, 1);
    headless_sound_configure(HeadlessSoundOptions{});
    if (!ring_create_device() || !ring_open(STREAM_RING_BYTES, STREAM_RATE)) {
        state.SkipWithError("no headless ring");
        player_shutdown(engine);
        return;
    }
    stream_reset();
    sound_stream.callback = render_callback;
    stream_fill();  // the first refill: the whole ring
    for (auto _ : state) {
        // The device plays on by 30 ms (the picture clock first, so the
        // sound clock does not wait for it), then the ring is refilled.
        clock_sleep_ms(STREAM_REFILL_MS);
        thread_sleep_ms(STREAM_REFILL_MS);
        benchmark::DoNotOptimize(stream_fill());
    }
    const double frames = double(state.iterations()) * STREAM_REFILL_MS * STREAM_RATE / 1000;
    state.SetItemsProcessed(int64_t(frames));
    state.counters["realtime"] = benchmark::Counter(frames / STREAM_RATE, benchmark::Counter::kIsRate);
    ring_close();
    stream_reset();
    player_shutdown(engine);
}
BENCHMARK(BM_RefillOf30Ms);

}  // namespace

BENCHMARK_MAIN();
