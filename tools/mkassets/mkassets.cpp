// mkassets <folder>: draws the intro's pictures and writes logo.bmp,
// font.bmp and background.bmp into the folder.
#include <cstdio>
#include <string>

#include "tools/mkassets/bmp_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <assets folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const struct {
        const char* name;
        IndexedPicture picture;
    } outputs[] = {
        {"logo.bmp", draw_logo()},
        {"font.bmp", draw_font()},
        {"background.bmp", draw_landscape()},
    };
    for (const auto& out : outputs) {
        const std::string path = dir + "/" + out.name;
        if (!bmp_write(path, out.picture)) {
            std::fprintf(stderr, "mkassets: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s: %dx%d, %d bits, %zu colours\n", path.c_str(), out.picture.width,
                    out.picture.height, out.picture.bits_per_pixel, out.picture.colours.size());
    }
    return 0;
}
