// A stand-in for the music, for tests only: it records the calls the intro
// makes and answers music_start with a chosen result.
#pragma once

#include <cstdint>

struct MusicTestDouble {
    int start_result = 0;        // what music_start answers
    int starts = 0;
    int stops = 0;
    const void* data = nullptr;  // arguments of the last music_start
    uint32_t size = 0;
    int track = 0;
    void (*on_stop)() = nullptr;  // called inside music_stop, to observe its moment
};

extern MusicTestDouble music_double;

// Back to a fresh double that answers start_result.
void music_double_reset(int start_result);
