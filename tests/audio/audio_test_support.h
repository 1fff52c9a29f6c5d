// Helpers shared by the audio tests and benchmark: whole files, and the
// engine's parameters as music_start sets them (the standard allocator).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "player/player.h"

inline std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    std::fclose(file);
    return bytes;
}

inline PlayerParams standard_engine_params() {
    PlayerParams params;
    std::memset(&params, 0, sizeof params);
    params.alloc = std::malloc;
    params.release = std::free;
    return params;
}
