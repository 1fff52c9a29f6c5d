// What the stand-in ddraw.dll records and what it can be told to refuse.
#pragma once

#include <cstdint>

constexpr int FAKE_SURFACE_WORDS = 1024 * 600;

struct FakeSurfaceRequest {
    uint32_t size, flags, back_buffer_count, caps;
};

struct FakeDdrawState {
    // Set by the test before screen_open.
    int max_back_buffers = 2;      // flip chains with more back buffers fail
    uint32_t pitch_bytes = 3200;   // what Lock reports
    bool refuse_lock = false;
    bool refuse_mode = false;      // SetDisplayMode fails, as on a desktop without the mode
    // Recorded.
    int creates = 0;
    bool create_guid_null = false, create_outer_null = false;
    uint32_t last_cooperative_level = 0;
    uint32_t mode_width = 0, mode_height = 0, mode_bits = 0;
    int request_count = 0;
    FakeSurfaceRequest requests[4] = {};
    int back_buffers = 0;
    int restores = 0, locks = 0, unlocks = 0, flips = 0;
    uint32_t last_lock_flags = 0, last_flip_flags = 0, lock_desc_size = 0;
    bool lock_rect_null = false, unlock_pointer_matches = false;
    int surface_releases = 0, object_releases = 0, mode_restores = 0;
};
