// Loading entry points: a block of memory becomes the engine's attached
// disk. Amiga modules ("FC1", "SMOD", "BeEp") get one generic track played by
// a built-in replay (build_generic_disk); everything else goes through
// disk_load_memory (SNDH, ICE). The engine takes the disk over when it is
// attached.
//
// Entry points: player_load_memory, player_load_memory_into (player/player.h), make_generic_disk,
// player_attach_disk (player/music_disk.h).
#include "player/engine.h"
#include "player/music_disk.h"
#include "player/player.h"

int make_generic_disk(PlayerEngine* engine, const void* data, int32_t size, int kind) {
    int code = LOAD_OK;
    MusicDisk* disk = build_generic_disk(data, size, kind, &code);
    if (!disk) return code;
    return player_attach_disk(engine, disk);
}

int player_attach_disk(PlayerEngine* engine, MusicDisk* disk) {
    if (!engine || !disk || engine->disk) {
        disk_free(disk);
        return LOAD_FAILED;
    }
    engine->track = nullptr;
    engine->track_number = 0;
    engine->disk = disk;
    return player_play_track(engine, 0, -1);
}

int player_load_memory(const void* data, int32_t size) { return player_load_memory_into(engine_current(), data, size); }

int player_load_memory_into(PlayerEngine* engine, const void* data, int32_t size) {
    if (!engine) return LOAD_FAILED;
    return with_engine_memory(engine->memory, [&] {
        const ModuleMagic module = module_magic(data, size);
        if (module.format != PLAYER_FORMAT_UNKNOWN) return make_generic_disk(engine, data, size, module.kind);
        return player_attach_disk(engine, disk_load_memory(data, size));
    });
}
