// The WAV file of a render, written as it is rendered: the header first (the
// length is known beforehand), then the frames block by block. A file goes to
// a temporary name beside its final name and is renamed only when complete,
// so a failed or interrupted render leaves no partial WAV behind. "-" writes
// to standard output instead; a device or named pipe is written directly.
#pragma once

#include <cstdint>
#include <string>

struct WavOutput {
    std::string path;   // the name asked for
    std::string target; // the file it names, symbolic links followed
    std::string temp;   // where the file grows while it is written
    bool to_stdout = false;
    bool in_place = false;  // a device or pipe, written directly
    int fd = -1;
};

// Each returns 0, or EXIT_OUTPUT after reporting the reason; after a failure
// the temporary file is gone.
int wav_open(WavOutput* out, const std::string& path, int64_t frames);
int wav_write(WavOutput* out, const uint32_t* frames, int32_t count);
int wav_finish(WavOutput* out);
// Drops an unfinished output: closes it and removes the temporary file.
void wav_abandon(WavOutput* out);
