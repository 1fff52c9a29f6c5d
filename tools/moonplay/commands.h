// The moonplay subcommands, each given its parsed options. Each returns the
// process's exit code (session.h) after reporting any failure.
#pragma once

#include <cstdint>
#include <string>

struct InfoOptions {
    std::string file;
    bool json = false;
};

struct RenderOptions {
    std::string file;
    std::string out;             // "-": standard output
    int track = 0;               // 0: the disk's default
    int64_t start_frames = 0;
    int64_t length_frames = -1;  // -1: from the track (or passes)
    int passes = 0;              // 0: not given
    double fade_seconds = 0;
    bool quiet = false;
};

struct PlayOptions {
    std::string file;
    int track = 0;
    int64_t start_frames = 0;
};

struct TraceOptions {
    std::string file;
    int track = 0;
    int ticks = 50;
    std::string format = "text";
};

int run_info(const InfoOptions& options);
int run_render(const RenderOptions& options);
int run_play(const PlayOptions& options);
int run_trace(const TraceOptions& options);
