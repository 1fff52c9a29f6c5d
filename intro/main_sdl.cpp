// Entry point of the intro on the SDL2 host. The intro takes no command line.
#include "intro/scene.h"
#include "platform/embedded_resources.h"

int main() {
    resource_install(intro_resources, intro_resource_count);
    return run_intro();
}
