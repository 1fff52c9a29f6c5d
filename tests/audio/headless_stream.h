// Set-up and checks shared by the stream tests on the headless host: both
// halves of the host configured, the sound recorded to a WAV file of the
// test's own, the intro's resources installed; the recording read back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/embedded_resources.h"
#include "platform/headless.h"
#include "platform/headless_sound.h"
#include "tests/support.h"

constexpr size_t HEADLESS_WAV_HEADER_BYTES = 44;

// Configures the host with options, its sound recorded to a fresh file named
// after name and this process; returns that file's path.
inline std::string headless_stream_setup(const std::string& name, const HeadlessOptions& options) {
    const std::string wav_path = private_temp_path(name).string();
    std::remove(wav_path.c_str());
    headless_configure(options);
    HeadlessSoundOptions sound_options;
    sound_options.wav_path = wav_path;
    headless_sound_configure(sound_options);
    resource_install(intro_resources, intro_resource_count);
    return wav_path;
}

// The stereo frames of a recording; empty when it holds none.
inline std::vector<uint32_t> headless_recorded_frames(const std::string& wav_path) {
    const std::vector<uint8_t> wav = read_file(wav_path);
    if (wav.size() <= HEADLESS_WAV_HEADER_BYTES) return {};
    std::vector<uint32_t> frames((wav.size() - HEADLESS_WAV_HEADER_BYTES) / 4);
    std::memcpy(frames.data(), wav.data() + HEADLESS_WAV_HEADER_BYTES, frames.size() * 4);
    return frames;
}

// Frames whose left sample is beyond +-1000: music, not silence or hiss.
inline size_t loud_frames(const uint32_t* frames, size_t count) {
    size_t loud = 0;
    for (size_t i = 0; i < count; ++i) {
        const int left = int16_t(frames[i] & 0xFFFF);
        loud += left > 1000 || left < -1000;
    }
    return loud;
}
