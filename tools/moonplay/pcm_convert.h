// The engine's frames (16-bit stereo at 44,100 Hz) made into what a render
// writes: louder or softer by a gain in dB, mixed down to mono, resampled
// to another rate by libsamplerate, and always exactly as many frames as
// the length asks for at the new rate. Without any of these the frames pass
// through unchanged, sample for sample.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SRC_STATE_tag;

struct PcmConvert {
    int rate = 0;              // output frames per second
    int channels = 2;
    float gain = 1.0f;         // linear
    bool plain = true;         // nothing to change: samples pass through
    int64_t in_total = 0;      // engine frames that will come in
    int64_t in_done = 0;
    int64_t out_total = 0;     // frames that go out
    int64_t out_done = 0;
    SRC_STATE_tag* resampler = nullptr;
    std::vector<float> in;     // the block as floats, at the engine's rate
    std::vector<float> out;    // resampled
    std::vector<int16_t> pcm;  // what the caller writes
};

// Output frames for in_frames engine frames at rate.
int64_t pcm_output_frames(int64_t in_frames, int rate);

// Sets up a conversion of in_frames engine frames. False (with *error set)
// when the resampler cannot be created.
bool pcm_open(PcmConvert* c, int rate, int channels, double gain_db, int64_t in_frames, std::string* error);
// Converts count engine frames; the result is in c->pcm (frames of
// c->channels samples, pcm.size() / channels of them). The call that brings
// the last engine frame also brings the last output frames.
bool pcm_convert(PcmConvert* c, const uint32_t* frames, int32_t count, std::string* error);
void pcm_close(PcmConvert* c);
