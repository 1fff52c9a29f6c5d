// Stereo helpers shared by the chip mixers.
//
// Entry points: mix_stereo_blend, mix_mono_to_stereo.
#pragma once

#include <cstdint>

// Cross-blends the two sides of count stereo frames (left in the low 16 bits)
// from in to out; out may equal in. blend is clamped to 0-65,536: 0 leaves the
// frames as they are, 32,768 makes both sides equal, 65,536 swaps them.
void mix_stereo_blend(uint32_t* out, const uint32_t* in, int count, int blend);

// Turns count mono samples (low 16 bits of each in[i]) into stereo frames
// with the sample in both halves. out may equal in.
void mix_mono_to_stereo(uint32_t* out, int count, const uint32_t* in);
