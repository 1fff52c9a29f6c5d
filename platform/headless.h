// The headless host: no window and no device. Time is virtual: the counter
// moves only when clock_sleep_ms sleeps, so the scene loop paces itself the
// same way on every machine. Chosen frames are written as PNG files, and
// tests read back the last presented surface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HeadlessOptions {
    std::vector<double> shot_seconds;  // write the first frame presented at or after each time
    std::string out_dir;               // folder for the PNG files
    double stop_seconds = -1;          // from this virtual time on Escape is down; < 0: never
    int escape_at_pump = -1;           // Escape is down at this pump (0 is the first); < 0: never
    int quit_at_pump = -1;             // a quit message is waiting at this pump; < 0: never
    int pitch_pixels = 0;              // surface row length, 0: the screen width
    bool refuse_open = false;          // screen_open fails, as a display without the mode
};

// Resets the host: clock at 0, no surface, no pumps or presents counted.
void headless_configure(const HeadlessOptions& options);
// Virtual seconds since headless_configure.
double headless_seconds();
int headless_pump_count();
int headless_present_count();
// Whether screen_open succeeded and screen_close has not run since.
bool headless_screen_is_open();
// The surface as last presented (pitch_pixels words a row); null before
// the first present.
const uint32_t* headless_surface(int* width, int* height, int* pitch_pixels);
// The lines platform_report was given since headless_configure.
const std::vector<std::string>& headless_reports();
// The PNG files written so far, in order.
const std::vector<std::string>& headless_shots();

// Writes pixels (0x00RRGGBB, pitch_pixels words a row) as an 8-bit RGB PNG.
bool headless_write_png(const std::string& path, const uint32_t* pixels, int width, int height,
                        int pitch_pixels);
