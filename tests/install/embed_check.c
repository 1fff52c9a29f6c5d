/* A program an embedder would write against the installed library: it loads
 * one music file, names it, renders a second of it and checks the header it
 * was compiled with against the library it runs with.
 *   embed_check FILE EXPECTED_FORMAT_NAME */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "player/player.h"

static int fail(const char* what) {
    fprintf(stderr, "embed_check: %s\n", what);
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: embed_check FILE EXPECTED_FORMAT_NAME");
    if (strcmp(player_version(), MOONSWEEP_VERSION) != 0 || player_version_code() != MOONSWEEP_VERCODE)
        return fail("the library's version differs from its header's");

    FILE* f = fopen(argv[1], "rb");
    if (!f) return fail("cannot open the music file");
    static unsigned char bytes[PLAYER_MAX_FILE_BYTES];
    const size_t size = fread(bytes, 1, sizeof bytes, f);
    fclose(f);

    PlayerParams params;
    memset(&params, 0, sizeof params);
    params.alloc = malloc;
    params.release = free;
    PlayerEngine* engine = player_init(&params);
    if (!engine) return fail("player_init failed");

    PlayerFileKind kind;
    if (player_identify(bytes, (int32_t)size, &kind) != PLAYER_OK || kind.problem != PLAYER_FILE_LOADABLE)
        return fail("player_identify does not call the file loadable");
    const int loaded = player_load_memory(bytes, (int32_t)size);
    if (loaded != PLAYER_OK) return fail(player_error_text(loaded));
    PlayerDiskInfo disk;
    PlayerTrackInfo track;
    if (player_disk_info(&disk) != PLAYER_OK || player_track_info(0, &track) != PLAYER_OK)
        return fail("no disk or track details");
    if (strcmp(disk.format_name, argv[2]) != 0 || strcmp(kind.format_name, argv[2]) != 0)
        return fail("the format is not the one expected");

    static uint32_t frames[PLAYER_OUTPUT_RATE];
    if (player_render(frames, PLAYER_OUTPUT_RATE) < 0) return fail("player_render failed");
    int sounding = 0;
    for (int i = 0; i < PLAYER_OUTPUT_RATE; ++i) sounding += frames[i] != 0;
    if (sounding < PLAYER_OUTPUT_RATE / 4) return fail("the second rendered is mostly silent");
    PlayerStatus status;
    if (player_status(&status) != PLAYER_OK || status.ticks_played == 0) return fail("no tick was counted");
    printf("%s %s, %d track(s), %s: %d of %d frames sound, %u ticks\n", player_version(), disk.format_name,
           (int)disk.track_count, disk.hardware_name, sounding, PLAYER_OUTPUT_RATE, (unsigned)status.ticks_played);
    player_shutdown(engine);
    return 0;
}
