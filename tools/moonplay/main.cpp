// moonplay: plays music files through the engine.
//
//   moonplay info FILE                                   disk and track list
//   moonplay render FILE -o out.wav [--track N] [--seconds S]
//   moonplay play FILE [--track N] [--seconds S]         through SDL2 audio
//   moonplay trace FILE [--track N] [--ticks N]          Paula's voices per tick
//
// Exit code 0 on success, 1 when the file cannot be read, loaded or played.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chips/paula.h"
#include "platform/wav_header.h"
#include "player/engine.h"
#include "player/music_disk.h"
#include "player/player.h"
#include "tools/file_io.h"

#ifdef MOONPLAY_HAVE_SDL
#include <SDL.h>
#endif

namespace {

struct Options {
    std::string file;
    std::string out;
    int track = 0;        // 0: the disk's default track
    double seconds = 0;   // 0: one pass of the track, or 60 s when it has no length
    int ticks = 50;
};

// The engine for the whole run, with the file loaded and the track requested.
class Session {
public:
    ~Session() { player_shutdown(engine_); }

    bool open(const Options& o, int passes) {
        std::vector<uint8_t> data;
        if (!file_read_all(o.file, &data)) return fail("cannot read " + o.file);
        PlayerParams params{};
        params.alloc = std::malloc;
        params.release = std::free;
        engine_ = player_init(&params);
        if (!engine_) return fail("the engine could not be created");
        const int loaded = player_load_memory(data.data(), int32_t(data.size()));
        if (loaded != 0) return fail("not a playable music file (" + std::to_string(loaded) + ")");
        if (player_play_track(engine_, o.track, passes) != 0)
            return fail("no track " + std::to_string(o.track) + " (the file has " +
                        std::to_string(disk()->track_count) + ")");
        track_ = o.track ? o.track : disk()->default_track + 1;
        return true;
    }

    const MusicDisk* disk() const { return engine_->disk; }
    const TrackInfo& track() const { return disk()->tracks[track_ - 1]; }
    PlayerEngine* engine() const { return engine_; }

    // Frames to play: the requested seconds, else one pass, else a minute.
    // Requests beyond a year of sound are taken as a year, so that the frame
    // count stays a number int64_t holds.
    int64_t frames_for(double seconds) const {
        constexpr double MAX_SECONDS = 366.0 * 24 * 3600;
        if (seconds > 0) return int64_t(std::min(seconds, MAX_SECONDS) * double(PLAYER_OUTPUT_RATE));
        if (track().time_ms) return int64_t(track().time_ms) * PLAYER_OUTPUT_RATE / 1000;
        return int64_t(60) * PLAYER_OUTPUT_RATE;
    }

    static bool fail(const std::string& message) {
        std::fprintf(stderr, "moonplay: %s\n", message.c_str());
        return false;
    }

private:
    PlayerEngine* engine_ = nullptr;
    int track_ = 1;
};

int error(const std::string& message) {
    Session::fail(message);
    return 1;
}

std::string text(const char* s) { return s ? s : "-"; }

std::string clock_text(uint32_t ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u:%02u.%03u", ms / 60000, ms / 1000 % 60, ms % 1000);
    return buf;
}

int run_info(const Options& o) {
    Session s;
    if (!s.open(o, -1)) return 1;
    const MusicDisk& d = *s.disk();
    std::printf("File:      %s\nTitle:     %s\nTracks:    %d (default %d)\nHardware:  %s\nTotal:     %s\n\n",
                o.file.c_str(), text(d.disk_title).c_str(), d.track_count, d.default_track + 1,
                hardware_names[d.hardware & HW_ALL], clock_text(d.total_ms).c_str());
    std::printf("%3s  %-32s %-24s %5s %11s  %-14s %s\n", "#", "title", "composer", "Hz", "time", "replay",
                "hardware");
    for (int i = 0; i < d.track_count; ++i) {
        const TrackInfo& t = d.tracks[i];
        std::printf("%3d  %-32.32s %-24.24s %5d %11s  %-14s %s\n", i + 1, text(t.track_title).c_str(),
                    text(t.composer).c_str(), t.replay_hz, t.time_ms ? clock_text(t.time_ms).c_str() : "endless",
                    text(t.replay).c_str(), hardware_names[t.hardware & HW_ALL]);
    }
    return 0;
}

void put_le(std::vector<uint8_t>& v, uint32_t x, int bytes) {
    for (int i = 0; i < bytes; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

int run_render(const Options& o) {
    Session s;
    if (!s.open(o, 1)) return 1;
    const int64_t wanted = s.frames_for(o.seconds);
    if (wanted > int64_t(UINT32_MAX / 4 - 64)) return error("too long for a WAV file");
    std::vector<uint32_t> frames(size_t(wanted), 0u);
    int64_t done = 0;
    while (done < wanted) {
        const auto n = int32_t(std::min<int64_t>(wanted - done, PLAYER_OUTPUT_RATE));
        const int r = player_render(frames.data() + done, n);
        if (r < 0 && done == 0) return error("the track could not be played");
        if (r < 0 || r == PLAYER_RENDER_STOPPED) break;   // what was written before the stop stays
        done += n;
    }
    frames.resize(size_t(done));
    uint8_t header[WAV_HEADER_BYTES];
    wav_header(header, PLAYER_OUTPUT_RATE, uint64_t(frames.size()) * WAV_FRAME_BYTES);
    std::vector<uint8_t> wav(header, header + WAV_HEADER_BYTES);
    wav.reserve(wav.size() + frames.size() * WAV_FRAME_BYTES);
    for (uint32_t f : frames) put_le(wav, f, 4);   // left then right, little-endian
    if (!file_write_all(o.out, wav)) return error("cannot write " + o.out);
    std::printf("%s: %.2f s of track %d written to %s\n", o.file.c_str(), double(done) / double(PLAYER_OUTPUT_RATE),
                s.engine()->track_number ? s.engine()->track_number : o.track, o.out.c_str());
    return 0;
}

#ifdef MOONPLAY_HAVE_SDL
struct PlayState {
    std::atomic<int64_t> frames_left;
    std::atomic<bool> finished{false};
};

void audio_callback(void* user, Uint8* stream, int len) {
    auto* state = static_cast<PlayState*>(user);
    auto* out = reinterpret_cast<uint32_t*>(stream);
    int32_t count = len / 4;
    std::fill_n(out, count, 0u);
    if (state->finished) return;
    const auto n = int32_t(std::min<int64_t>(count, state->frames_left));
    const int r = n > 0 ? player_render(out, n) : -1;
    state->frames_left -= n;
    if (r < 0 || r == PLAYER_RENDER_STOPPED || state->frames_left <= 0) state->finished = true;
}

int run_play(const Options& o) {
    Session s;
    if (!s.open(o, 1)) return 1;
    if (SDL_Init(SDL_INIT_AUDIO) != 0) return error(std::string("no audio: ") + SDL_GetError());
    PlayState state;
    state.frames_left = s.frames_for(o.seconds);
    SDL_AudioSpec want{};
    want.freq = PLAYER_OUTPUT_RATE;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 2048;
    want.callback = audio_callback;
    want.userdata = &state;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device == 0) {
        const int r = error(std::string("cannot open the audio device: ") + SDL_GetError());
        SDL_Quit();
        return r;
    }
    std::printf("Playing %s, track %d (%s)\n", o.file.c_str(), o.track ? o.track : s.disk()->default_track + 1,
                text(s.track().track_title).c_str());
    SDL_PauseAudioDevice(device, 0);
    while (!state.finished) SDL_Delay(50);
    SDL_Delay(100);   // let the last buffer play out
    SDL_CloseAudioDevice(device);
    SDL_Quit();
    return 0;
}
#else
int run_play(const Options&) { return error("built without SDL2: no audio output"); }
#endif

// One line per tick and Paula voice: what the replay left in the voice.
int run_trace(const Options& o) {
    Session s;
    if (!s.open(o, -1)) return 1;
    if (!(s.track().hardware & HW_AMIGA_PAULA))
        std::printf("note: the track uses %s, not Paula; the voices stay idle\n",
                    hardware_names[s.track().hardware & HW_ALL]);
    std::printf("%5s %5s %6s %4s %4s %8s %6s\n", "tick", "voice", "period", "vol", "dma", "address", "length");
    std::vector<uint32_t> out(PLAYER_OUTPUT_RATE);
    for (int tick = 0; tick < o.ticks; ++tick) {
        // One frame computes the next tick; the rest of it is then pending.
        if (player_render(out.data(), 1) < 0) return error("render failed at tick " + std::to_string(tick));
        const int32_t rest = s.engine()->pending_count;
        if (rest > 0 && player_render(out.data(), rest) < 0) return 1;
        for (int v = 0; v < PAULA_VOICES; ++v) {
            const PaulaVoiceState voice = paula_voice_state(v);
            std::printf("%5d %5d %6u %4u %4s %08X %6u\n", tick, v, voice.period, voice.volume,
                        voice.dma_on ? "on" : "off", voice.address,
                        voice.length ? uint32_t(voice.length) : 65536u);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"moonplay: Future Composer, JamCracker and SNDH music through the moonsweep engine"};
    app.require_subcommand(1);
    Options o;

    CLI::App* info = app.add_subcommand("info", "Show the disk and its tracks");
    info->add_option("FILE", o.file, "Music file")->required();

    CLI::App* render = app.add_subcommand("render", "Render a track to a WAV file");
    render->add_option("FILE", o.file, "Music file")->required();
    render->add_option("-o,--output", o.out, "WAV file to write")->required();
    render->add_option("--track", o.track, "Track number, 1-based (default: the disk's default)")->check(CLI::NonNegativeNumber);
    render->add_option("--seconds", o.seconds, "Length (default: one pass, or 60 s)")->check(CLI::PositiveNumber);

    CLI::App* play = app.add_subcommand("play", "Play a track through the audio device");
    play->add_option("FILE", o.file, "Music file")->required();
    play->add_option("--track", o.track, "Track number, 1-based")->check(CLI::NonNegativeNumber);
    play->add_option("--seconds", o.seconds, "Length (default: one pass, or 60 s)")->check(CLI::PositiveNumber);

    CLI::App* trace = app.add_subcommand("trace", "Print Paula's voices after each tick");
    trace->add_option("FILE", o.file, "Music file")->required();
    trace->add_option("--track", o.track, "Track number, 1-based")->check(CLI::NonNegativeNumber);
    trace->add_option("--ticks", o.ticks, "Ticks to trace (default 50)")->check(CLI::PositiveNumber);

    CLI11_PARSE(app, argc, argv);
    if (*info) return run_info(o);
    if (*render) return run_render(o);
    if (*play) return run_play(o);
    return run_trace(o);
}
