// Headless host, display half: virtual clock, an in-memory surface, PNG
// shots at chosen times, Escape and quit injected by pump count or time.
#include "platform/headless.h"

#include <png.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/headless_sound.h"
#include "platform/platform.h"

namespace {

constexpr int64_t COUNTS_PER_SECOND = 1'000'000;  // microseconds

struct HeadlessState {
    HeadlessOptions options;
    std::vector<uint32_t> surface;
    int width = 0;
    int height = 0;
    int pitch = 0;
    bool open = false;
    bool presented = false;
    int pumps = 0;
    int presents = 0;
    size_t next_shot = 0;
    std::vector<std::string> shots;
    std::vector<std::string> reports;
    std::string title;
    const char* error = "";
};

HeadlessState headless;
std::atomic<int64_t> virtual_counter{0};

void write_due_shots() {
    const double now = headless_seconds();
    while (headless.next_shot < headless.options.shot_seconds.size() &&
           headless.options.shot_seconds[headless.next_shot] <= now) {
        char name[64];
        std::snprintf(name, sizeof name, "frame-%07.3fs.png",
                      headless.options.shot_seconds[headless.next_shot]);
        std::string path = headless.options.out_dir.empty()
                               ? std::string(name)
                               : headless.options.out_dir + "/" + name;
        if (headless_write_png(path, headless.surface.data(), headless.width, headless.height,
                               headless.pitch)) {
            headless.shots.push_back(path);
        } else {
            std::fprintf(stderr, "headless: cannot write %s\n", path.c_str());
        }
        ++headless.next_shot;
    }
}

}  // namespace

void headless_configure(const HeadlessOptions& options) {
    headless = HeadlessState{};
    headless.options = options;
    virtual_counter = 0;
}

double headless_seconds() {
    return double(virtual_counter.load()) / double(COUNTS_PER_SECOND);
}

int headless_pump_count() {
    return headless.pumps;
}

int headless_present_count() {
    return headless.presents;
}

bool headless_screen_is_open() {
    return headless.open;
}

const uint32_t* headless_surface(int* width, int* height, int* pitch_pixels) {
    *width = headless.width;
    *height = headless.height;
    *pitch_pixels = headless.pitch;
    return headless.presented ? headless.surface.data() : nullptr;
}

const std::vector<std::string>& headless_shots() {
    return headless.shots;
}

int64_t clock_frequency() {
    return COUNTS_PER_SECOND;
}

int64_t clock_counter() {
    return virtual_counter.load();
}

void clock_sleep_ms(int ms) {
    if (ms > 0) {
        virtual_counter += int64_t(ms) * (COUNTS_PER_SECOND / 1000);
        headless_sound_keep_up(virtual_counter.load() / (COUNTS_PER_SECOND / 1000));
    }
}

bool screen_open(const char* title, int width, int height) {
    if (headless.options.refuse_open || width <= 0 || height <= 0) {
        headless.error = "the screen refuses the mode";
        return false;
    }
    headless.title = title ? title : "";
    headless.width = width;
    headless.height = height;
    headless.pitch = headless.options.pitch_pixels >= width ? headless.options.pitch_pixels
                                                            : width;
    // Padding beyond each row is marked so that a copy into it shows.
    headless.surface.assign(size_t(headless.pitch) * size_t(height), 0xDEADBEEF);
    headless.open = true;
    return true;
}

bool screen_present(const uint32_t* pixels, int pitch_pixels) {
    if (!headless.open || !pixels) {
        return false;
    }
    for (int y = 0; y < headless.height; ++y) {
        std::memcpy(headless.surface.data() + size_t(y) * size_t(headless.pitch),
                    pixels + size_t(y) * size_t(pitch_pixels), size_t(headless.width) * 4);
    }
    headless.presented = true;
    ++headless.presents;
    write_due_shots();
    return true;
}

bool screen_pump() {
    const int pump = headless.pumps++;
    if (pump == headless.options.escape_at_pump) {
        return false;
    }
    if (headless.options.stop_seconds >= 0 && headless_seconds() >= headless.options.stop_seconds) {
        return false;
    }
    return pump != headless.options.quit_at_pump;
}

void screen_close() {
    headless.open = false;
}

bool headless_write_png(const std::string& path, const uint32_t* pixels, int width, int height,
                        int pitch_pixels) {
    if (!pixels || width <= 0 || height <= 0) {
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<uint8_t> row(size_t(width) * 3);
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            const uint32_t* src = pixels + size_t(y) * size_t(pitch_pixels);
            for (int x = 0; x < width; ++x) {
                row[3 * x] = uint8_t(src[x] >> 16);
                row[3 * x + 1] = uint8_t(src[x] >> 8);
                row[3 * x + 2] = uint8_t(src[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
    } else {
        ok = false;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return std::fclose(file) == 0 && ok;
}

const char* platform_error() {
    return headless.error;
}

void platform_report(const char* line) {
    headless.reports.push_back(line);
    std::fprintf(stderr, "%s\n", line);
}

const std::vector<std::string>& headless_reports() {
    return headless.reports;
}
