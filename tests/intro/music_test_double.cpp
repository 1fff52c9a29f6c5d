// Test double of music_start and music_stop (the real ones live in ms_audio).
#include "tests/intro/music_test_double.h"

#include "audio/music.h"

MusicTestDouble music_double;

void music_double_reset(int start_result) {
    music_double = MusicTestDouble{};
    music_double.start_result = start_result;
}

int music_start(const void* data, uint32_t size, int track) {
    ++music_double.starts;
    music_double.data = data;
    music_double.size = size;
    music_double.track = track;
    return music_double.start_result;
}

void music_stop() {
    ++music_double.stops;
    if (music_double.on_stop) {
        music_double.on_stop();
    }
}
