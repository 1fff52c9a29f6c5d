// The scene loop. The frame is composed in the small frame buffer
// (background, logo, edge shading, text line, fades), doubled into the
// display store and presented, at most 60 times a second.
#include "intro/scene.h"

#include <cstdio>
#include <cstring>

#include "audio/music.h"
#include "intro/display.h"
#include "intro/frame_buffer.h"
#include "intro/image.h"
#include "intro/stopwatch.h"
#include "intro/text.h"
#include "platform/platform.h"

namespace {

constexpr double FRAME_SECONDS = 0.016666666666666666;
constexpr double FADE_IN_END = 0.25;
constexpr double FADE_OUT_START = 3.75;
constexpr double PAGE_SECONDS = 4.1;
constexpr int MUSIC_TRACK = 1;

// One line on what failed and why, as the host shows it.
void report_failure(const char* what, const char* why) {
    char line[300];
    if (why && *why) {
        std::snprintf(line, sizeof line, "moonsweep: %s: %s", what, why);
    } else {
        std::snprintf(line, sizeof line, "moonsweep: %s", what);
    }
    platform_report(line);
}

const char* music_failure(int code) {
    switch (code) {
    case MUSIC_ERR_NO_DATA: return "the tune is missing from the executable";
    case MUSIC_ERR_LOAD: return "the tune could not be loaded";
    case MUSIC_ERR_SOUND: return "the sound device could not be opened";
    default: return "the music could not be started";
    }
}

}  // namespace

int run_intro() {
    const ResourceData song = resource_load(RESOURCE_SONG, RESOURCE_SONG_NUMBER);
    const int music = music_start(song.data, static_cast<uint32_t>(song.bytes), MUSIC_TRACK);
    if (music != 0) {
        // What music_start made is released by the stream's exit handler.
        report_failure(music_failure(music), music == MUSIC_ERR_SOUND ? platform_error() : "");
        return 1;
    }
    if (!display.setup("Remake by talvenor", 800, 600)) {
        // Taken before the close: releasing the display may clear it.
        char why[200];
        std::snprintf(why, sizeof why, "%s", platform_error());
        // The music stops first, then what the screen set up is released,
        // so that nothing plays on once the process starts to end.
        display.close();
        report_failure("the display could not be opened", why);
        return 1;
    }

    // The screen is in its 32-bit mode now, which the conversion needs.
    Image logo;
    load_image_resource(logo, RESOURCE_LOGO);
    Image background;
    load_image_resource(background, RESOURCE_BACKGROUND);
    Image font;
    load_image_resource(font, RESOURCE_FONT);
    font.set_cell_size(8, 15);

    Stopwatch frame_clock;
    Stopwatch page_clock;
    float angle = 0;
    int page = 0;

    TextWriter writer;
    writer.bind(&font, font_charset);
    const int logo_x = 166 - logo.width / 2;
    const int logo_y = 142 - logo.height / 2;
    const int text_y = 247 - logo.height / 2;

    bool running = display.pump();  // the still black store
    while (running) {
        while (frame_clock.elapsed() < FRAME_SECONDS) {
            clock_sleep_ms(1);
        }
        frame_clock.restart();
        // The doubling below covers the middle of the store: only the
        // margins around it need clearing.
        scene_clear_margins(display.pixels, display.width, display.height);

        angle = static_cast<float>(static_cast<double>(angle) + SCENE_ANGLE_STEP);
        int bx = 0;
        int by = 0;
        scene_background_offsets(angle, &bx, &by);
        background.blit_wrapped(bx, by);
        logo.blit(logo_x, logo_y, 0);
        shade_logo_edges(logo_y);

        const char* line = page_texts[page];
        const int length = static_cast<int>(std::strlen(line));
        writer.write(line, scene_text_x(length, font.draw_width), text_y, FRAME_WIDTH);

        if (page_clock.elapsed() > FADE_OUT_START) {
            dissolve_text_band(static_cast<float>(4.0 - page_clock.elapsed()));
        }
        if (page_clock.elapsed() < FADE_IN_END) {
            dissolve_text_band(page_clock.elapsed());
        }
        if (page_clock.elapsed() > PAGE_SECONDS) {
            ++page;
            page_clock.restart();
        }
        if (page > PAGE_COUNT - 1) {
            page = 0;
        }

        scene_double_frame(frame_buffer.pixels, display.pixels, display.width);
        running = display.pump();
    }

    display.close();
    return 0;
}
