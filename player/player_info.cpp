// What the engine tells an embedder besides the sound: the version, texts for
// the result codes, the identification of a file before it is loaded, the
// attached disk and its tracks, where playback stands, the chips' registers
// after the last tick, and setting a track up at once.
//
// Entry points (player/player_info.h): player_version, player_version_code,
// player_error_text, player_identify, player_disk_info, player_track_info,
// player_status, player_start_track, player_chip_state.
#include "player/player_info.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "chips/paula.h"
#include "chips/ste_sound.h"
#include "chips/ym2149.h"
#include "cpu/cpu.h"
#include "player/byte_stream.h"
#include "player/engine.h"
#include "player/ice.h"
#include "player/module_check.h"
#include "player/music_disk.h"
#include "player/playback.h"
#include "player/player.h"
#include "player/sndh.h"

// The limits the header states are the engine's own.
static_assert(PLAYER_RAM_BYTES == CPU_RAM_SIZE);
static_assert(PLAYER_MAX_FILE_BYTES == ICE_MAX_PACKED);
static_assert(PLAYER_MAX_UNPACKED_BYTES == ICE_MAX_UNPACKED);
static_assert(PLAYER_MAX_TRACKS == DISK_MAX_TRACKS);
static_assert(int(PLAYER_FAULT_NONE) == int(PLAYBACK_FAULT_NONE) && int(PLAYER_FAULT_INIT) == int(PLAYBACK_FAULT_INIT) &&
              int(PLAYER_FAULT_PLAY) == int(PLAYBACK_FAULT_PLAY) && int(PLAYER_FAULT_TIMER) == int(PLAYBACK_FAULT_TIMER));
static_assert(PLAYER_CPU_HZ == CPU_CLOCK_HZ);
static_assert(PLAYER_OPENING_SECONDS == PLAYBACK_OPENING_SECONDS);
static_assert(std::size(PlayerChipState{}.paula) == PAULA_VOICES);

namespace {

// identify_file and the SNDH loader look at this many leading bytes.
constexpr int IDENTIFY_HEAD_BYTES = 32;
constexpr int32_t IDENTIFY_SNDH_MIN_BYTES = 32;  // an SNDH file must be longer than this

struct ErrorText {
    int code;
    const char* text;
};
constexpr ErrorText error_texts[] = {
    {PLAYER_OK, "no error"},
    {PLAYER_ERROR, "the engine could not do it (no engine, no music, a bad request or a failed routine)"},
    {PLAYER_UNSUPPORTED_KIND, "a module kind the engine has no replay for"},
    {PLAYER_INVALID_DISK, "the module failed validation"},
};

// Names bytes; ICE-packed contents are unpacked and named in turn, as the
// loader unwinds them.
void identify_bytes(PlayerEngine* engine, const uint8_t* bytes, int32_t size, int32_t ice_levels,
                    PlayerFileKind* kind) {
    *kind = PlayerFileKind{};
    kind->ice_levels = ice_levels;
    kind->format_name = "";
    uint8_t head[IDENTIFY_HEAD_BYTES] = {};
    std::memcpy(head, bytes, size_t(std::min<int32_t>(size, IDENTIFY_HEAD_BYTES)));
    const bool ice = size >= ICE_HEADER_SIZE && ice_check_header(nullptr, head) > 0;
    // Packed data may be larger than the most the engine loads unpacked.
    if (size > int32_t(ice ? ICE_MAX_PACKED : ICE_MAX_UNPACKED)) {
        kind->problem = PLAYER_FILE_TOO_LARGE;
        return;
    }
    const ModuleMagic module = module_magic(bytes, size);
    if (module.format != PLAYER_FORMAT_UNKNOWN) {
        kind->format = module.format;
        kind->format_name = format_display_name(module.format, bytes, size);
        ModuleFault& fault = engine->identify_fault;  // the text problem_text points to
        if (generic_module_check(bytes, size, module.kind, &fault) != 0) {
            kind->problem = PLAYER_FILE_MODULE_DAMAGED;
            kind->problem_text = fault.reason;
        }
        return;
    }
    if (ice) {
        kind->format_name = "ICE-packed data";
        const uint32_t packed = be32_read(head + 4);
        const uint32_t unpacked = be32_read(head + 8);
        if (ice_levels >= PLAYER_MAX_ICE_LEVELS) {
            kind->problem = PLAYER_FILE_ICE_TOO_DEEP;
        } else if (unpacked > ICE_MAX_UNPACKED) {
            kind->problem = PLAYER_FILE_ICE_TOO_LARGE;
            kind->claimed_bytes = unpacked;
        } else if (packed > uint32_t(size)) {
            kind->problem = PLAYER_FILE_ICE_TRUNCATED;
            kind->claimed_bytes = packed;
        } else {
            MemoryStream* memory = memory_stream_create(bytes, size);
            ByteStream* stream = memory_stream_base(memory);
            int32_t inner_size = 0;
            uint8_t* inner = byte_stream_open(stream) == 0 ? ice_depack_stream(stream, &inner_size) : nullptr;
            byte_stream_close_destroy(stream);
            if (!inner) {
                kind->problem = PLAYER_FILE_ICE_CORRUPT;
                return;
            }
            identify_bytes(engine, inner, inner_size, ice_levels + 1, kind);
            engine_free(inner);
        }
        return;
    }
    // The older packer's data is named as such even where the SNDH search
    // would find the magic among its packed bytes (and load them as a tune).
    if (size >= 4 && std::memcmp(bytes, "Ice!", 4) == 0) {
        kind->format_name = "ICE-packed data";
        kind->problem = PLAYER_FILE_OLD_ICE;
        return;
    }
    if (sndh_find_magic(head, IDENTIFY_HEAD_BYTES) != 0) {
        kind->format = PLAYER_FORMAT_SNDH;
        kind->format_name = format_display_name(PLAYER_FORMAT_SNDH, bytes, size);
        if (size <= IDENTIFY_SNDH_MIN_BYTES) kind->problem = PLAYER_FILE_SNDH_TRUNCATED;
        return;
    }
    kind->problem = PLAYER_FILE_UNKNOWN;
}

const MusicDisk* disk_of(const PlayerEngine* engine) { return engine ? engine->disk : nullptr; }

}  // namespace

extern "C" const char* player_version(void) { return MOONSWEEP_VERSION; }

extern "C" int32_t player_version_code(void) { return MOONSWEEP_VERCODE; }

extern "C" const char* player_error_text(int code) {
    for (const ErrorText& e : error_texts) {
        if (e.code == code) return e.text;
    }
    return "unknown result code";
}

extern "C" int player_identify(const void* data, int32_t size, PlayerFileKind* kind) {
    return player_identify_with(engine_current(), data, size, kind);
}

extern "C" int player_identify_with(PlayerEngine* engine, const void* data, int32_t size, PlayerFileKind* kind) {
    if (!kind || !data || size < 0 || !engine) return PLAYER_ERROR;
    return with_engine_memory(engine->memory, [&] {
        identify_bytes(engine, static_cast<const uint8_t*>(data), size, 0, kind);
        return PLAYER_OK;
    });
}

extern "C" int player_disk_info(PlayerDiskInfo* info) { return player_disk_info_of(engine_current(), info); }

extern "C" int player_disk_info_of(PlayerEngine* engine, PlayerDiskInfo* info) {
    const MusicDisk* d = disk_of(engine);
    if (!d || !info) return PLAYER_ERROR;
    *info = PlayerDiskInfo{};
    info->format = d->format;
    info->format_name = format_display_name(d->format, d->file_data, d->tracks[0].data_size);
    info->ice_levels = d->ice_levels;
    info->hardware = d->hardware;
    info->hardware_name = hardware_names[d->hardware & HW_ALL];
    info->title = d->disk_title;
    info->year = d->year;
    info->track_count = d->track_count;
    info->default_track = d->default_track + 1;
    info->total_ms = d->total_ms;
    return PLAYER_OK;
}

extern "C" int player_track_info(int32_t track, PlayerTrackInfo* info) {
    return player_track_info_of(engine_current(), track, info);
}

extern "C" int player_track_info_of(PlayerEngine* engine, int32_t track, PlayerTrackInfo* info) {
    const MusicDisk* d = disk_of(engine);
    if (!d || !info) return PLAYER_ERROR;
    if (track == 0) track = d->default_track + 1;
    if (track < 1 || track > d->track_count) return PLAYER_ERROR;
    const TrackInfo& t = d->tracks[track - 1];
    *info = PlayerTrackInfo{};
    info->number = track;
    info->title = t.track_title;
    info->name = t.track_name;
    info->composer = t.composer;
    info->author = t.author;
    info->ripper = t.ripper;
    info->converter = t.converter;
    info->replay = t.replay;
    info->replay_hz = t.replay_hz;
    info->tick_cycles = playback_tick_timing(t.replay_hz, PLAYER_OUTPUT_RATE).cycles_per_tick;
    info->length_ms = t.time_ms;
    info->length_ticks = t.frames;
    info->start_ms = t.start_ms;
    info->hardware = t.hardware;
    info->data_address = playback_data_address(t);
    info->data_bytes = uint32_t(t.data_size > 0 ? t.data_size : 0);
    info->load_address = t.load_address ? t.load_address : DISK_DEFAULT_LOAD_ADDRESS;
    return PLAYER_OK;
}

extern "C" int player_status(PlayerStatus* status) { return player_status_of(engine_current(), status); }

extern "C" int player_status_of(PlayerEngine* engine, PlayerStatus* status) {
    const PlayerEngine* e = engine;
    if (!e || !status) return PLAYER_ERROR;
    *status = PlayerStatus{};
    status->track = e->track ? e->track_number : 0;
    status->request = e->request;
    status->passes_requested = e->loops_requested;
    status->passes_done = e->passes_done;
    status->tick_in_pass = e->tick_in_pass;
    status->ticks_played = uint64_t(e->ticks_per_pass) * e->passes_done + e->tick_in_pass;
    status->elapsed_ms = e->elapsed_ms;
    status->pending_frames = e->track ? e->pending_count : 0;
    status->seeking = e->seek_target_ms != -1 ? 1 : 0;
    status->sampling_rate = e->sampling_rate;
    status->opening_silent = playback_opening_silent(e);
    status->fault_routine = e->fault.routine;
    status->fault_stopped = e->fault.stopped ? 1 : 0;
    status->fault_tick = e->fault.tick;
    status->fault_bound = e->fault.bound;
    status->fault_ms = e->fault.ms;
    return PLAYER_OK;
}

extern "C" void player_request_stop(void) {
    cpu_stop_requested.store(true);
}

extern "C" int player_start_track(PlayerEngine* engine, int32_t track, int32_t passes) {
    if (!engine || track < 0) return PLAYER_ERROR;
    if (player_play_track(engine, track, passes) != 0) return PLAYER_ERROR;
    engine->seek_target_ms = -1;
    const int started = with_engine_memory(engine->memory, [engine] { return apply_track_request(engine); });
    if (started != PLAYER_RENDER_STARTED || !engine->track) return PLAYER_ERROR;
    return PLAYER_OK;
}

extern "C" int player_chip_state(PlayerChipState* state) { return player_chip_state_of(engine_current(), state); }

extern "C" int player_chip_state_of(PlayerEngine* engine, PlayerChipState* state) {
    PlayerEngine* e = engine;
    if (!e || !state) return PLAYER_ERROR;
    *state = PlayerChipState{};
    state->hardware = e->track ? e->track->hardware : 0;
    for (int v = 0; v < PAULA_VOICES; ++v) {
        const PaulaVoiceState s = paula_voice_state(e->paula, v);
        state->paula[v] = {s.address, s.length, s.period, s.volume & PAULA_VOLUME_MASK, s.dma_on ? 1 : 0};
    }
    static_assert(std::size(PlayerChipState{}.ym) == YM_REGISTER_COUNT, "one byte for each YM-2149 register");
    for (int r = 0; r < YM_REGISTER_COUNT; ++r) state->ym[r] = ym_register(e->ym, r);
    const SteDmaRegisters d = ste_dma_registers(e->ste);
    state->ste_control = d.control;
    state->ste_frame_start = d.frame_start;
    state->ste_frame_end = d.frame_end;
    state->ste_mixer = d.mixer;
    return PLAYER_OK;
}
