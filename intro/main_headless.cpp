// The headless runner: the intro itself against a virtual clock, writing
// chosen frames as PNG files. The runner's options (not the intro's):
//   --out DIR        folder for the frames (default: the current folder)
//   --shot SECONDS   write the first frame shown at or after SECONDS; may be
//                    repeated (default: 1, 5 and 30)
//   --seconds S      press Escape after S seconds of intro time (default:
//                    half a second after the last shot)
//   --wav FILE       write the sound the intro played as a WAV file
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "intro/main_options.h"
#include "intro/scene.h"
#include "platform/embedded_resources.h"
#include "platform/headless.h"
#include "platform/headless_sound.h"

namespace {

bool parse_seconds(const char* text, double* out) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(v >= 0) || v > 86400) {
        return false;
    }
    *out = v;
    return true;
}

constexpr const char* USAGE = "usage: moonsweep-headless [--out DIR] [--shot SECONDS]... [--seconds S] [--wav FILE]\n";

constexpr const char* HELP =
    "usage: moonsweep-headless [--out DIR] [--shot SECONDS]... [--seconds S] [--wav FILE]\n"
    "\n"
    "The intro without a window or a sound device, on a virtual clock: it writes\n"
    "chosen frames as PNG files and the sound it played as a WAV file.\n"
    "  --out DIR        folder for the frames (default: the current folder)\n"
    "  --shot SECONDS   write the first frame shown at or after SECONDS; may be\n"
    "                   repeated (default: 1, 5 and 30)\n"
    "  --seconds S      press Escape after S seconds of intro time (default: half\n"
    "                   a second after the last shot)\n"
    "  --wav FILE       write the sound the intro played as a WAV file\n"
    "  --help, --version\n";

int usage() {
    std::fputs(USAGE, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    HeadlessOptions options;
    HeadlessSoundOptions sound_options;
    double stop = -1;
    for (int i = 1; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        int code = 0;
        if (intro_info_option("moonsweep-headless", argv[i], HELP, &code)) {
            return code;
        }
        if (std::strcmp(argv[i], "--out") == 0 && has_value) {
            options.out_dir = argv[++i];
        } else if (std::strcmp(argv[i], "--shot") == 0 && has_value) {
            double t = 0;
            if (!parse_seconds(argv[++i], &t)) return usage();
            options.shot_seconds.push_back(t);
        } else if (std::strcmp(argv[i], "--wav") == 0 && has_value) {
            sound_options.wav_path = argv[++i];
        } else if (std::strcmp(argv[i], "--seconds") == 0 && has_value) {
            if (!parse_seconds(argv[++i], &stop)) return usage();
        } else {
            return usage();
        }
    }
    if (options.shot_seconds.empty()) {
        options.shot_seconds = {1, 5, 30};
    }
    std::sort(options.shot_seconds.begin(), options.shot_seconds.end());
    options.stop_seconds = stop >= 0 ? stop : options.shot_seconds.back() + 0.5;
    headless_configure(options);
    headless_sound_configure(sound_options);
    resource_install(intro_resources, intro_resource_count);
    const int result = run_intro();
    for (const std::string& shot : headless_shots()) {
        std::printf("%s\n", shot.c_str());
    }
    return result;
}
