// Helpers shared by the tests and benchmarks of every subsystem: whole files
// as bytes, and an engine created as music_start creates it (the standard
// allocator, the default rate).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/player.h"

// The file's bytes; empty if it cannot be read.
inline std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file's text; empty if it cannot be read.
inline std::string read_text(const std::filesystem::path& path) {
    const std::vector<uint8_t> bytes = read_file(path);
    return {bytes.begin(), bytes.end()};
}

// player_init with the standard allocator callbacks; null while another
// engine is alive.
inline PlayerEngine* standard_engine() {
    PlayerParams params{};
    params.alloc = std::malloc;
    params.release = std::free;
    return player_init(&params);
}
