// The intro: start-up order, the paced frame loop and its composition.
#pragma once

#include <cstdint>

#include "intro/composition.h"

// Resource numbers inside the executable.
constexpr int RESOURCE_LOGO = 112;
constexpr int RESOURCE_FONT = 114;
constexpr int RESOURCE_BACKGROUND = 117;
constexpr int RESOURCE_SONG_NUMBER = 105;

// Runs the intro until Escape. 0 after a normal end, 1 when the music or
// the display fails to start.
int run_intro();
