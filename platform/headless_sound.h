// The headless host's sound half: a ring in memory whose play cursor moves
// on a sound clock that the streaming thread's sleeps advance (kept from
// running ahead of the virtual picture clock), so a run plays the same
// samples on every machine. What the cursor passes over is what a device
// would have played; it can be written to a WAV file.
#pragma once

#include <cstdint>
#include <string>

struct HeadlessSoundOptions {
    std::string wav_path;         // 16-bit stereo WAV of everything played; empty: none
    bool refuse_device = false;   // ring_create_device fails, as on a host without sound
};

// Resets the sound half (call before the music starts): nothing played yet.
void headless_sound_configure(const HeadlessSoundOptions& options);
// Frames the play cursor has passed since the ring was opened.
uint64_t headless_sound_frames_played();
// Called by the picture clock as it reaches picture_ms: waits (in real time)
// while an open ring's sound clock lags far behind and is still moving, so
// that a stream thread slowed by a busy machine keeps up with the picture.
void headless_sound_keep_up(int64_t picture_ms);
