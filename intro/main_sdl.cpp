// Entry point of the intro on the SDL2 host. The intro itself takes no
// command line; only --help and --version are answered.
#include <cstdio>

#include "intro/main_options.h"
#include "intro/scene.h"
#include "platform/embedded_resources.h"

namespace {

constexpr const char* HELP =
    "usage: moonsweep [--help | --version]\n"
    "\n"
    "The intro: a logo over a sweeping lunar landscape, lines of text fading\n"
    "in and out, and its tune, full screen at 800x600 (or scaled to the\n"
    "desktop) until Escape. Exit code 0 after Escape, 1 when the music or the\n"
    "display cannot start (one line on standard error says why).\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        int code = 2;
        if (argc == 2 && intro_info_option("moonsweep", argv[1], HELP, &code)) {
            return code;
        }
        std::fprintf(stderr, "moonsweep: unknown option %s (the intro takes none; see --help)\n", argv[1]);
        return 2;
    }
    resource_install(intro_resources, intro_resource_count);
    return run_intro();
}
