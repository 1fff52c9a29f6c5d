// Music for the intro: the engine on a module held in memory, its frames
// streamed to the sound ring. Start-up and shut-down run on the main thread;
// render_callback runs on the streaming thread. The engine is driven by one
// thread at a time: the main thread before the stream starts and after it
// has ended, the streaming thread in between.
#include "audio/music.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "audio/sound_stream.h"
#include "player/player.h"

namespace {

struct MusicState {
    PlayerEngine* player;
    int player_ready;                  // the engine is made once per process
    bool music_loaded;                 // a load succeeded; never cleared
    std::atomic<bool> music_stopped;   // refills write silence from now on
};
MusicState music = {nullptr, 0, false, {false}};

constexpr int32_t RESTART_MS = 1;  // where a finished or failed track is sought

}  // namespace

int music_start(const void* data, uint32_t size, int track) {
    if (music.player_ready == 0) {
        PlayerParams params;
        std::memset(&params, 0, sizeof params);
        params.alloc = std::malloc;
        params.release = std::free;
        music.player = player_init(&params);
        music.player_ready = 1;
    }
    if (!data) {
        return MUSIC_ERR_NO_DATA;
    }
    // The engine takes a signed size; a larger block cannot be a module.
    const int32_t bytes = size > uint32_t(INT32_MAX) ? -1 : int32_t(size);
    if (bytes >= 0 && player_load_memory(data, bytes) == 0) {
        music.music_loaded = true;
    }
    if (!music.music_loaded) {
        return MUSIC_ERR_LOAD;
    }
    player_play_track(music.player, track, 1);
    sound_stream.callback = render_callback;
    if (!ring_create_device()) {
        return MUSIC_ERR_SOUND;
    }
    if (!stream_open()) {
        return MUSIC_ERR_SOUND;
    }
    return 0;
}

void render_callback(void* region, uint32_t bytes) {
    // Cleared first: a render that ends early (a request applied inside the
    // call) or plays nothing leaves silence behind, never old ring data.
    std::memset(region, 0, bytes);
    if (music.music_stopped.load()) {
        return;
    }
    const int status = player_render(static_cast<uint32_t*>(region), int32_t(bytes / STREAM_FRAME_BYTES));
    if (status == -1 || status >= 4) {
        int seeking = 0;
        player_seek(RESTART_MS, &seeking);
    }
}

void music_stop() {
    music.music_stopped.store(true);
    stream_close();
    player_shutdown(music.player);
    music.player = nullptr;
}
