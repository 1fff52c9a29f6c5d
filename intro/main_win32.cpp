// Windows entry point of the intro: it ignores its arguments and the
// command line and returns the intro's result as the exit code.
#include <windows.h>

#include "intro/scene.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return run_intro();
}
