/* moonsweep music player engine: what an embedder reads besides the sound.
 * Included by player/player.h; usable from C and C++.
 *
 * The library's version; names for the result codes; what a file is before
 * it is loaded (the engine's own identification); the loaded disk and each
 * of its tracks; where playback stands; a read-only view of the sound chips'
 * registers after the last replay tick; and setting a track up at once.
 *
 * Texts are the file's own bytes (Atari ST or Amiga character sets, zero-
 * terminated); they stay valid until the next player_load_memory or
 * player_shutdown. A text the file does not give is null.
 */
#ifndef MOONSWEEP_PLAYER_PLAYER_INFO_H
#define MOONSWEEP_PLAYER_PLAYER_INFO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
#if defined(__GNUC__) && !defined(_WIN32)
#pragma GCC visibility push(default) /* libmoonsweep exports these and nothing else */
#endif

struct PlayerEngine; /* player/player.h names it PlayerEngine */

/* The version of the engine's interface and behaviour: MAJOR changes break
 * callers, MINOR adds to the interface, PATCH changes neither. The build
 * takes its version from these lines. */
#define MOONSWEEP_VERSION_MAJOR 0
#define MOONSWEEP_VERSION_MINOR 2
#define MOONSWEEP_VERSION_PATCH 0
#define MOONSWEEP_VERSION "0.2.0"
/* 0xMMmmpp, for comparisons: MOONSWEEP_VERCODE >= 0x000200 */
#define MOONSWEEP_VERCODE \
    ((MOONSWEEP_VERSION_MAJOR << 16) | (MOONSWEEP_VERSION_MINOR << 8) | MOONSWEEP_VERSION_PATCH)

/* The version of the library linked at run time: "M.m.p", and its code as
 * MOONSWEEP_VERCODE. */
const char* player_version(void);
int32_t player_version_code(void);

/* A text for a result code of the engine (PLAYER_ERROR, PLAYER_INVALID_DISK,
 * ...): never null; "unknown result code" for a code the engine never gives. */
const char* player_error_text(int code);

/* Limits of the engine, for callers that check before they load. */
enum {
    PLAYER_RAM_BYTES = 0x100000,       /* emulated 68000 RAM */
    PLAYER_MAX_FILE_BYTES = 0x120000,  /* largest file loaded (an ICE-packed one) */
    PLAYER_MAX_UNPACKED_BYTES = 0x100000, /* largest file loaded once unpacked */
    PLAYER_MAX_ICE_LEVELS = 4,         /* ICE packing inside ICE packing, unwound this deep */
    PLAYER_MAX_TRACKS = 99,
    PLAYER_CPU_HZ = 8000000,           /* 68000 cycles per second of music */
    PLAYER_OPENING_SECONDS = 10        /* the opening that PlayerStatus.opening_silent judges */
};

/* Music formats. */
enum {
    PLAYER_FORMAT_UNKNOWN = 0,
    PLAYER_FORMAT_FUTURE_COMPOSER_14 = 1, /* "FC14" (and other "FC1" versions) */
    PLAYER_FORMAT_FUTURE_COMPOSER_13 = 2, /* "SMOD" */
    PLAYER_FORMAT_JAMCRACKER = 3,         /* "BeEp" */
    PLAYER_FORMAT_SNDH = 4
};

/* Why player_identify expects the engine to refuse a file. */
enum {
    PLAYER_FILE_LOADABLE = 0,      /* the engine may load it */
    PLAYER_FILE_UNKNOWN = 1,       /* not a music format the engine knows */
    PLAYER_FILE_TOO_LARGE = 2,     /* more than PLAYER_MAX_FILE_BYTES */
    PLAYER_FILE_ICE_TOO_DEEP = 3,  /* packed more than PLAYER_MAX_ICE_LEVELS times */
    PLAYER_FILE_ICE_TOO_LARGE = 4, /* unpacks to more than PLAYER_MAX_UNPACKED_BYTES (claimed_bytes) */
    PLAYER_FILE_ICE_TRUNCATED = 5, /* the header claims claimed_bytes packed, the file is shorter */
    PLAYER_FILE_ICE_CORRUPT = 6,   /* the packed data does not unpack */
    PLAYER_FILE_OLD_ICE = 7,       /* the older "Ice!" packing, which the engine does not unpack
                                    * (it may find "SNDH" among the packed bytes and load those) */
    PLAYER_FILE_SNDH_TRUNCATED = 8, /* an SNDH header with no room for a program */
    PLAYER_FILE_MODULE_DAMAGED = 9  /* an Amiga module whose header points past the end of the file */
};

/* What a file is, from its bytes (and those of its unpacked contents). */
typedef struct PlayerFileKind {
    int32_t format;          /* PLAYER_FORMAT_; the innermost format of packed files */
    const char* format_name; /* "Future Composer 1.4", "JamCracker", "SNDH", "ICE-packed data"
                              * when the packing cannot be undone, "" when unknown */
    int32_t ice_levels;      /* how many times it is ICE-packed */
    int32_t problem;         /* PLAYER_FILE_ */
    uint32_t claimed_bytes;  /* the size an ICE header claims, for the ICE problems */
    const char* problem_text;/* for PLAYER_FILE_MODULE_DAMAGED: what in the header is wrong, one line;
                              * valid until the next player_identify. Else null */
} PlayerFileKind;

/* Names data (size bytes) without loading it; ICE-packed contents are
 * unpacked for the purpose with the engine's allocator. 0, or PLAYER_ERROR
 * without an engine or with a null kind or data. */
int player_identify(const void* data, int32_t size, PlayerFileKind* kind);
/* player_identify with engine's allocator. */
int player_identify_with(struct PlayerEngine* engine, const void* data, int32_t size, PlayerFileKind* kind);

/* The disk attached by player_load_memory. */
typedef struct PlayerDiskInfo {
    int32_t format;            /* PLAYER_FORMAT_ */
    const char* format_name;
    int32_t ice_levels;        /* how many times the file was ICE-packed */
    uint32_t hardware;         /* PLAYER_HW_ bits: OR of the tracks' hardware */
    const char* hardware_name; /* "Yamaha-2149", "Amiga/Paula", ... */
    const char* title;
    const char* year;          /* null when the file gives none */
    int32_t track_count;       /* 1-99 */
    int32_t default_track;     /* 1-based */
    uint32_t total_ms;         /* sum of the tracks' lengths (0 for endless tracks) */
} PlayerDiskInfo;

/* 0, or PLAYER_ERROR without an engine, a disk or info. */
int player_disk_info(PlayerDiskInfo* info);
/* player_disk_info of engine's disk. */
int player_disk_info_of(struct PlayerEngine* engine, PlayerDiskInfo* info);

/* One track of the attached disk. */
typedef struct PlayerTrackInfo {
    int32_t number;          /* 1-based */
    const char* title;
    const char* name;        /* the track's own name, null when the file gives none */
    const char* composer;
    const char* author;
    const char* ripper;
    const char* converter;
    const char* replay;      /* the built-in 68000 replay it runs, null for its own code */
    int32_t replay_hz;       /* replay ticks per second */
    uint32_t tick_cycles;    /* 68000 cycles of one replay tick (PLAYER_CPU_HZ per second) */
    uint32_t length_ms;      /* one pass; 0: the track has no end */
    uint32_t length_ticks;   /* one pass in replay ticks; 0: no end */
    uint32_t start_ms;       /* where it starts in the time of the whole disk */
    uint32_t hardware;       /* PLAYER_HW_ bits */
    uint32_t data_address;   /* where its music data lies in emulated RAM while it plays */
    uint32_t data_bytes;     /* the music data's size */
    uint32_t load_address;   /* where its routine (if any) and data are placed */
} PlayerTrackInfo;

/* track is 1-based, 0 for the default track. 0, or PLAYER_ERROR without an
 * engine, a disk, info, or for a track the disk does not have. */
int player_track_info(int32_t track, PlayerTrackInfo* info);
/* player_track_info of engine's disk. */
int player_track_info_of(struct PlayerEngine* engine, int32_t track, PlayerTrackInfo* info);

/* Where playback stands. */
typedef struct PlayerStatus {
    int32_t track;           /* 1-based track set up; 0 when none plays */
    int32_t request;         /* request to apply at the next render: 0 none, -1 stop, n track n */
    int32_t passes_requested;/* of the last play request; -1 endless */
    uint32_t passes_done;    /* completed passes of the track */
    uint32_t tick_in_pass;   /* replay ticks played in the current pass */
    uint64_t ticks_played;   /* replay ticks played since the track was set up */
    uint32_t elapsed_ms;     /* time of the track at the start of the last tick */
    int32_t pending_frames;  /* frames of the last tick not handed out yet */
    int32_t seeking;         /* 1 while output is dropped up to a seek target */
    int32_t sampling_rate;
    int32_t opening_silent;  /* 1: the track's first PLAYER_OPENING_SECONDS were silent; 0: it sounded
                              * in them; -1: not known yet (or no track plays) */
    /* Why the last track ended with an error (render PLAYER_ERROR); fault_routine is
     * PLAYER_FAULT_NONE when it did not. */
    int32_t fault_routine;   /* PLAYER_FAULT_ */
    int32_t fault_stopped;   /* 1: player_request_stop ended it, not the instruction bound */
    uint32_t fault_tick;     /* 1-based tick of the track (play and timer faults) */
    uint32_t fault_bound;    /* the instructions the routine was allowed */
    uint32_t fault_ms;       /* track time at the start of that tick */
} PlayerStatus;

/* The routine that ran past its instruction bound, or was stopped. */
enum {
    PLAYER_FAULT_NONE = 0,
    PLAYER_FAULT_INIT = 1,
    PLAYER_FAULT_PLAY = 2,
    PLAYER_FAULT_TIMER = 3 /* a timer interrupt handler, after the play routine returned */
};

/* 0, or PLAYER_ERROR without an engine or status. */
int player_status(PlayerStatus* status);
/* player_status of engine. */
int player_status_of(struct PlayerEngine* engine, PlayerStatus* status);

/* Asks the routine running now (or next) to stop within a few thousand
 * instructions, so that a long tick ends at once: the track then ends with
 * PLAYER_ERROR and a fault with fault_stopped set. Safe to call from a signal
 * handler; the request holds for the rest of the process, and for every
 * engine in it: it is the one flag all engines read. */
void player_request_stop(void);

/* Requests track (1-based; 0 = the default) for passes passes (-1 endless)
 * and sets it up at once: the chips are reset, the data placed and its init
 * routine run; no replay tick runs and no seek target is kept. 0, or
 * PLAYER_ERROR for a bad request or a set-up that fails (the routine or data
 * does not fit in RAM, the init routine does not return). */
int player_start_track(struct PlayerEngine* engine, int32_t track, int32_t passes);

/* The sound chips' registers as the last replay tick left them. */
typedef struct PlayerPaulaVoice {
    uint32_t address;        /* AUDxLC as written */
    uint32_t length;         /* AUDxLEN in words as written (0 plays 65,536) */
    uint32_t period;         /* AUDxPER */
    uint32_t volume;         /* AUDxVOL as Paula holds it: its low 7 bits (65-127 play as 64) */
    int32_t dma_on;          /* the voice's DMA bit and DMAEN both set */
} PlayerPaulaVoice;

typedef struct PlayerChipState {
    uint32_t hardware;       /* PLAYER_HW_ bits of the track set up; 0 when none */
    PlayerPaulaVoice paula[4];
    uint8_t ym[16];          /* YM-2149 registers R0-R15 */
    uint32_t ste_control;    /* STE DMA sound control (0xFF8901) */
    uint32_t ste_frame_start;/* frame start address */
    uint32_t ste_frame_end;  /* frame end address */
    int32_t ste_mixer;       /* the MicroWire mixer setting (LMC1992 mix word) */
} PlayerChipState;

/* 0, or PLAYER_ERROR without an engine or state. */
int player_chip_state(PlayerChipState* state);
/* player_chip_state of engine. */
int player_chip_state_of(struct PlayerEngine* engine, PlayerChipState* state);

#if defined(__GNUC__) && !defined(_WIN32)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif
