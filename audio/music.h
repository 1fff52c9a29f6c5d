// Music for the intro: starts the engine on a module held in memory and
// streams its PCM to the sound device from a thread of its own, until
// music_stop. Implemented in audio/*.cpp (library ms_audio).
#pragma once

#include <cstdint>

// Results of music_start besides 0 (playing).
constexpr int MUSIC_ERR_NO_DATA = -4000;  // the data pointer is null
constexpr int MUSIC_ERR_LOAD = -3001;     // the engine did not accept the module
constexpr int MUSIC_ERR_SOUND = -3002;    // the sound device or the ring failed

// Creates the engine (once per process), loads size bytes at data, requests
// track and starts streaming. 0 when the music plays, else a code above.
int music_start(const void* data, uint32_t size, int track);

// Silences the stream, ends its thread, releases the device and then the
// engine. Called once, before the display mode is restored.
void music_stop();

// Fills one region of the sound ring (bytes long) with the engine's frames,
// or with silence once music_stop has begun. Runs on the streaming thread.
void render_callback(void* region, uint32_t bytes);
