// The intro's own pictures from its embedded resources, loaded as run_intro
// loads them (the font cut into 8 x 15 cells), for the scene tests and the
// frame benchmark.
#pragma once

#include "intro/image.h"
#include "platform/embedded_resources.h"

struct IntroPictures {
    Image logo, background, font;
    IntroPictures() {
        resource_install(intro_resources, intro_resource_count);
        load_image_resource(logo, RESOURCE_LOGO);
        load_image_resource(background, RESOURCE_BACKGROUND);
        load_image_resource(font, RESOURCE_FONT);
        font.set_cell_size(8, 15);
    }
};
