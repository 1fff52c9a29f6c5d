// The host layer: everything the intro and its audio output need from the
// machine they run on, as a handful of plain functions. No window, surface,
// device or GDI type crosses this line; handles are opaque records.
//
// Three backends implement the whole contract and nothing else:
//   win32     popup window, DirectDraw flip chain, GDI bitmaps, DirectSound
//   sdl       SDL2 window and audio; bitmaps decoded by our own DIB reader
//   headless  no window and no device: a clock the backend controls, chosen
//             frames written as PNG, the sound ring written to a file
//
// Each backend is split into a display half (screen_, clock_, resource_,
// bitmap_, palette_) and a sound half (ring_, thread_) in separate files.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Time -----------------------------------------------------------------
// A monotonic counter and its rate (the performance counter on Windows). The
// headless backend counts virtual time that only clock_sleep_ms advances, so
// that a run is the same on every machine.
int64_t clock_frequency();
int64_t clock_counter();
// Sleeps on the main thread.
void clock_sleep_ms(int ms);

// ---- Screen ---------------------------------------------------------------
// Takes over the screen at width x height with 32 bits per pixel, in a
// window called title where the host shows one. Must succeed before bitmaps
// are converted (they take the screen's format).
bool screen_open(const char* title, int width, int height);
// Copies a finished store of 0x00RRGGBB rows (pitch_pixels words apart) to
// the screen and shows it. False when the frame could not be shown.
bool screen_present(const uint32_t* pixels, int pitch_pixels);
// Handles pending window messages. False when the intro should stop: Escape
// is down at this moment, or the window was asked to quit.
bool screen_pump();
// Restores the screen mode and releases the window. Safe to call twice.
void screen_close();

// ---- Failures ----------------------------------------------------------------
// Why the last screen_ or ring_ call that failed did so, in a few words; ""
// when the host does not know.
const char* platform_error();
// Tells the user of a failure in one line: on the standard error stream, or
// in a message box where a program has none (win32).
void platform_report(const char* line);

// ---- Resources inside the executable ----------------------------------------
enum ResourceType { RESOURCE_BITMAP, RESOURCE_SONG };

struct ResourceData {
    const uint8_t* data;  // null when the resource does not exist
    size_t bytes;
};

// Finds resource (type, number) in the executable and returns its bytes. For
// a bitmap they start with the BITMAPINFO (40-byte header, colour table,
// pixel bits). The bytes stay valid for the life of the process.
ResourceData resource_load(ResourceType type, int number);

// ---- Device bitmaps and palettes --------------------------------------------
struct PlatformBitmap;   // a bitmap in the screen's format
struct PlatformPalette;  // a logical palette

struct PaletteColour {
    uint8_t red, green, blue;
};

struct BitmapInfo {
    int width;
    int height;
    int bytes_per_row;
    int bits_per_pixel;
};

// Creates a logical palette of count colours; null when it cannot be made.
PlatformPalette* palette_create(const PaletteColour* colours, int count);
void palette_delete(PlatformPalette* palette);
// Creates a bitmap compatible with the screen from a packed DIB (the
// BITMAPINFO at dib, dib_bytes long, pixel bits at bits_offset from dib).
// When palette is not null it is selected into the screen first. Null when
// the DIB is unusable.
PlatformBitmap* bitmap_create(const uint8_t* dib, size_t dib_bytes, size_t bits_offset,
                              PlatformPalette* palette);
bool bitmap_info(const PlatformBitmap* bitmap, BitmapInfo* info);
// Copies bytes bytes of the bitmap's rows, top-down, into out. Returns the
// number of bytes copied.
size_t bitmap_bits(const PlatformBitmap* bitmap, void* out, size_t bytes);
void bitmap_delete(PlatformBitmap* bitmap);

// ---- Threads (the sound stream's worker) -------------------------------------
struct PlatformThread;

// Starts entry(arg) on a new thread at once; null when it cannot be started.
PlatformThread* thread_start(int (*entry)(void* arg), void* arg);
// Releases the handle (the thread must have ended or be about to).
void thread_close(PlatformThread* thread);
// Sleeps on the calling thread in real time.
void thread_sleep_ms(int ms);

// ---- Sound ring -------------------------------------------------------------
// A looping ring of 16-bit stereo PCM that the device plays on its own; the
// caller refills it from its write position up to the play cursor.
struct RingRegion {
    void* data;
    uint32_t bytes;
};

// Records the window in the foreground now (called during static start-up).
void ring_note_foreground_window();
// Creates the sound device. False when there is none.
bool ring_create_device();
// Sets up the device for exclusive use, creates the ring of bytes bytes at
// rate frames per second (16-bit stereo) and starts it looping.
bool ring_open(uint32_t bytes, int rate);
// How far the device has played, as a byte offset into the ring.
bool ring_play_cursor(uint32_t* offset);
// Locks bytes bytes starting at offset at; a span that crosses the end of the
// ring comes back as two regions (second.data null when it does not).
bool ring_lock(uint32_t at, uint32_t bytes, RingRegion* first, RingRegion* second);
void ring_unlock(const RingRegion& first, const RingRegion& second);
// Brings back a lost ring and starts it looping again.
void ring_restart();
// Releases the ring and the device. Safe to call twice.
void ring_close();
