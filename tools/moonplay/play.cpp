// moonplay play: a track through the audio device in real time, by the same
// sound stream as the intro (audio/sound_stream.h): a 32 KiB ring that SDL2
// plays while a thread refills it every 30 ms through play_fill.
//
// Once the stream runs, only its thread drives the engine. The main thread
// reads keys and shows the status line; the two share the atomic fields of
// PlayState alone: the main thread asks (pause, another track, stop), the
// streaming thread answers (track playing, time, finished).
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/moonplay/commands.h"
#include "tools/moonplay/session.h"

#ifdef MOONPLAY_HAVE_SDL
#include <SDL.h>
#include <unistd.h>

#include <atomic>

#include "audio/sound_stream.h"
#include "player/engine.h"
#include "player/music_disk.h"
#include "tools/moonplay/atari_text.h"
#include "tools/moonplay/terminal.h"

namespace {

constexpr int PLAY_POLL_MS = 100;   // key wait and status refresh
constexpr int PLAY_DRAIN_MS = 250;  // the ring's last 186 ms play out before the close

struct PlayState {
    // Main thread -> streaming thread.
    std::atomic<bool> paused{false};
    std::atomic<int> wanted_track{0};       // 0: no change asked for
    // Streaming thread -> main thread.
    std::atomic<int> track{0};
    std::atomic<uint32_t> elapsed_ms{0};
    std::atomic<bool> finished{false};      // the track ended, or the engine failed
    std::atomic<bool> failed{false};
    // Streaming thread only.
    PlayerEngine* engine = nullptr;
    bool has_end = false;                   // the current track ends after one pass
};
PlayState play_state;

// Starts track n on the streaming thread.
void start_track(int n) {
    if (!session_restart_track(play_state.engine, n, -1)) {
        play_state.failed.store(true);
        play_state.finished.store(true);
        return;
    }
    play_state.track.store(n);
    play_state.has_end = play_state.engine->track_ms != 0;
    play_state.finished.store(false);
}

// The sound stream's fill routine: one locked region of the ring.
void play_fill(void* region, uint32_t bytes) {
    std::memset(region, 0, bytes);
    const int wanted = play_state.wanted_track.exchange(0);
    if (wanted > 0) start_track(wanted);
    if (play_state.paused.load() || play_state.finished.load()) return;
    const int result = player_render(static_cast<uint32_t*>(region), int32_t(bytes / STREAM_FRAME_BYTES));
    const PlayerEngine& e = *play_state.engine;
    play_state.elapsed_ms.store(e.elapsed_ms);
    if (result < 0) {
        play_state.failed.store(true);
        play_state.finished.store(true);
    } else if (play_state.has_end && player_play_track(play_state.engine, -1, 0) >= 1) {
        play_state.finished.store(true);
    }
}

std::string status_line(const Session& s) {
    const int n = play_state.track.load();
    const TrackInfo& t = s.disk->tracks[n - 1];
    std::string line = "Track " + std::to_string(n) + "/" + std::to_string(s.disk->track_count) + "  " +
                       clock_text_ms(play_state.elapsed_ms.load()) + " / " +
                       (t.time_ms ? clock_text_ms(t.time_ms) : std::string("endless")) + "  " +
                       atari_text_utf8(t.track_title);
    if (play_state.paused.load()) line += "  [paused]";
    return line;
}

// Acts on one key; false when it asks to quit.
bool handle_key(int key, const Session& s) {
    const int n = play_state.track.load();
    switch (key) {
    case 'q':
    case 'Q': return false;
    case ' ': play_state.paused.store(!play_state.paused.load()); break;
    case 'n':
        if (n < s.disk->track_count) play_state.wanted_track.store(n + 1);
        break;
    case 'p': play_state.wanted_track.store(n > 1 ? n - 1 : 1); break;
    default: break;
    }
    return true;
}

int play_track(const PlayOptions& o, Session& s) {
    int rc = session_request_track(&s, o.track, -1);
    if (rc == 0) rc = session_measure_ticks(&s);
    if (rc != 0) return rc;
    const TrackInfo& t = session_track(s);
    const int64_t pass = session_pass_frames(s);
    if (pass > 0 && (rc = session_check_start(s, o.start_frames, pass)) != 0) return rc;
    // Before the stream starts the engine is still the main thread's.
    play_state.engine = s.engine;
    if (o.start_frames > 0 && !session_seek(s, o.start_frames, pass)) return session_report_start_failure(s);
    play_state.track.store(s.track_number);
    play_state.has_end = pass > 0;

    sound_stream.callback = play_fill;
    if (!ring_create_device() || !stream_open()) {
        const std::string reason = std::string("cannot open the audio device: ") + SDL_GetError();
        stream_close();
        return session_report("", reason, EXIT_OUTPUT);
    }
    terminal_catch_signals();
    const bool keys = terminal_keys_begin();
    const bool status = ::isatty(STDERR_FILENO);
    if (!status) {
        std::fprintf(stderr, "moonplay: playing %s, track %d of %d (%s)\n", s.path.c_str(), s.track_number,
                     s.disk->track_count, atari_text_utf8(t.track_title).c_str());
    } else if (keys) {
        std::fprintf(stderr, "space pause, n next, p previous, q quit\n");
    }
    while (!play_state.finished.load() && !terminal_signal_received()) {
        if (status) std::fprintf(stderr, "\r%s\033[K", status_line(s).c_str());
        const int key = terminal_read_key(PLAY_POLL_MS);
        if (key >= 0 && !handle_key(key, s)) break;
    }
    if (play_state.finished.load() && !play_state.failed.load()) thread_sleep_ms(PLAY_DRAIN_MS);
    stream_close();
    terminal_keys_end();
    if (status) std::fprintf(stderr, "\n");
    if (play_state.failed.load())
        return session_report(s.path, "track " + std::to_string(play_state.track.load()) + " could not be played",
                              EXIT_INPUT);
    return 0;
}

}  // namespace

int run_play(const PlayOptions& o) {
    return session_run(o.files[0], [&](Session& s) { return play_track(o, s); });
}

#else

int run_play(const PlayOptions&) {
    return session_report("", "built without SDL2: no audio output", EXIT_OUTPUT);
}

#endif
