// The 44-byte RIFF header of a WAV file of 16-bit PCM, by default the engine's
// stereo frames as they stand (left sample first, little-endian). Written by
// the headless sound half and by moonplay's render command.
#pragma once

#include <cstdint>

constexpr uint32_t WAV_HEADER_BYTES = 44;
constexpr uint32_t WAV_FRAME_BYTES = 4;                   // two 16-bit samples
constexpr uint32_t WAV_MAX_DATA_BYTES = 0xFFFFFFFFu - 36;  // the RIFF size field is 32 bits

// Fills h with the header of data_bytes of 16-bit samples in channels
// channels at rate frames a second; data_bytes above WAV_MAX_DATA_BYTES are
// recorded as that maximum.
inline void wav_header_pcm16(uint8_t (&h)[WAV_HEADER_BYTES], uint32_t rate, uint32_t channels, uint64_t data_bytes) {
    const uint32_t data = data_bytes > WAV_MAX_DATA_BYTES ? WAV_MAX_DATA_BYTES : uint32_t(data_bytes);
    auto put_le = [&h](uint32_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) h[at + uint32_t(i)] = uint8_t(value >> (8 * i));
    };
    auto put_tag = [&h](uint32_t at, const char* tag) {
        for (int i = 0; i < 4; ++i) h[at + uint32_t(i)] = uint8_t(tag[i]);
    };
    put_tag(0, "RIFF");
    put_le(4, 36 + data, 4);
    put_tag(8, "WAVE");
    put_tag(12, "fmt ");
    put_le(16, 16, 4);                       // format chunk size
    put_le(20, 1, 2);                        // PCM
    put_le(22, channels, 2);
    put_le(24, rate, 4);
    put_le(28, rate * channels * 2, 4);      // bytes per second
    put_le(32, channels * 2, 2);             // block align
    put_le(34, 16, 2);                       // bits per sample
    put_tag(36, "data");
    put_le(40, data, 4);
}

// The header of the engine's stereo frames.
inline void wav_header(uint8_t (&h)[WAV_HEADER_BYTES], uint32_t rate, uint64_t data_bytes) {
    wav_header_pcm16(h, rate, 2, data_bytes);
}
