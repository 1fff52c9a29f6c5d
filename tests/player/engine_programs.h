// Test support for the engine: disks built around small 68000 programs, and
// measurements of rendered frames (level, tone frequency).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "player/engine.h"
#include "player/music_disk.h"
#include "player/player.h"
#include "tests/player/disk_test_support.h"
#include "tests/support.h"

// A program given as 68000 words, big-endian.
inline std::vector<uint8_t> words(std::initializer_list<uint16_t> list) {
    std::vector<uint8_t> out;
    for (uint16_t w : list) {
        out.push_back(uint8_t(w >> 8));
        out.push_back(uint8_t(w));
    }
    return out;
}

// The three entries of a program whose init and play are the given code.
// Layout: +0 BRA.W init, +4 RTS (exit), +8 BRA.W play, then init, then play.
inline std::vector<uint8_t> entry_program(const std::vector<uint8_t>& init,
                                          const std::vector<uint8_t>& play) {
    const auto init_at = uint16_t(12);
    const auto play_at = uint16_t(12 + init.size());
    std::vector<uint8_t> out = words({0x6000, uint16_t(init_at - 2), 0x4E75, 0x4E71, 0x6000,
                                      uint16_t(play_at - 10)});
    out.insert(out.end(), init.begin(), init.end());
    out.insert(out.end(), play.begin(), play.end());
    return out;
}

struct TrackSpec {
    std::vector<uint8_t> data;      // empty: shares the previous track's data
    uint32_t hardware = HW_YM2149;
    int32_t replay_hz = 50;
    uint32_t frames = 0;
    uint32_t time_ms = 0;
    const char* replay = nullptr;
    uint32_t load_address = 0;
    int32_t subsong = 1;
};

// Builds, validates and attaches a disk with these tracks; the result of
// player_attach_disk (or -1 when the disk cannot be built).
inline int attach_tracks(PlayerEngine* engine, const std::vector<TrackSpec>& specs) {
    size_t total = 0;
    for (const TrackSpec& s : specs) total += s.data.size();
    MusicDisk* disk = disk_create(int32_t(total));
    if (!disk) return -1;
    disk->track_count = int32_t(specs.size());
    size_t at = 0;
    for (size_t i = 0; i < specs.size(); ++i) {
        const TrackSpec& s = specs[i];
        TrackInfo& t = disk->tracks[i];
        t.subsong = s.subsong;
        t.load_address = s.load_address;
        t.replay_hz = s.replay_hz;
        t.frames = s.frames;
        t.time_ms = s.time_ms;
        t.loops = 1;
        t.hardware = s.hardware;
        t.replay = s.replay;
        if (!s.data.empty()) {
            std::memcpy(disk->file_data + at, s.data.data(), s.data.size());
            t.data = disk->file_data + at;
            t.data_size = int32_t(s.data.size());
            at += s.data.size();
        }
    }
    if (disk_validate(disk) != 0) {
        disk_free(disk);
        return -1;
    }
    return player_attach_disk(engine, disk);
}

inline uint32_t ram_long(const PlayerEngine* engine, uint32_t address) {
    return read_be32(engine->ram + address);
}

inline int16_t left_of(uint32_t frame) { return int16_t(frame & 0xFFFF); }
inline int16_t right_of(uint32_t frame) { return int16_t(frame >> 16); }

// Renders count frames in calls of chunk frames; every result goes to results
// when it is given. Stops early at a negative result or a stop.
inline std::vector<uint32_t> render_frames(int32_t count, std::vector<int>* results = nullptr,
                                           int32_t chunk = 4096) {
    std::vector<uint32_t> out(size_t(std::max(count, 0)), 0u);
    int32_t done = 0;
    while (done < count) {
        const int32_t n = std::min(chunk, count - done);
        const int r = player_render(out.data() + done, n);
        if (results) results->push_back(r);
        if (r < 0 || r == PLAYER_RENDER_STOPPED) {
            out.resize(size_t(done));
            break;
        }
        done += n;
    }
    return out;
}

// Largest minus smallest sample of one side (0 left, 1 right).
inline int peak_to_peak(const std::vector<uint32_t>& frames, int side) {
    int lo = 32767, hi = -32768;
    for (uint32_t f : frames) {
        const int s = side == 0 ? left_of(f) : right_of(f);
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    return frames.empty() ? 0 : hi - lo;
}

// Frequency of a periodic signal on one side from its rising crossings of
// the mid level, in Hz at 44,100 frames a second; 0 when fewer than two.
inline double measured_frequency(const std::vector<uint32_t>& frames, int side) {
    if (frames.empty()) return 0.0;
    int lo = 32767, hi = -32768;
    for (uint32_t f : frames) {
        const int s = side == 0 ? left_of(f) : right_of(f);
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    const double mid = (double(lo) + double(hi)) / 2.0;
    long first = -1, last = -1, crossings = 0;
    double prev = side == 0 ? left_of(frames[0]) : right_of(frames[0]);
    for (size_t i = 1; i < frames.size(); ++i) {
        const double s = side == 0 ? left_of(frames[i]) : right_of(frames[i]);
        if (prev < mid && s >= mid) {
            if (first < 0) first = long(i);
            last = long(i);
            ++crossings;
        }
        prev = s;
    }
    if (crossings < 2) return 0.0;
    return double(crossings - 1) * double(PLAYER_OUTPUT_RATE) / double(last - first);
}
