// Stereo helpers shared by the chip mixers.
//
// Entry points: mix_stereo_blend.
#pragma once

#include <cstdint>

// Cross-blends the two sides of count stereo frames (left in the low 16 bits)
// from in to out; out may equal in. blend is clamped to 0-65,536: 0 leaves the
// frames as they are, 32,768 makes both sides equal, 65,536 swaps them.
void mix_stereo_blend(uint32_t* out, const uint32_t* in, int count, int blend);
