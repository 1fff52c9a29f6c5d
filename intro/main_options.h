// The options every intro executable answers before it starts: --help
// (what it does and its usage, on standard output) and --version.
#pragma once

#include <cstdio>
#include <cstring>

#ifndef MOONSWEEP_VERSION
#define MOONSWEEP_VERSION "unknown"
#endif

// Handles arg when it is --help or --version: prints and stores the exit
// code (0). False for any other argument.
inline bool intro_info_option(const char* program, const char* arg, const char* help, int* exit_code) {
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
        std::fputs(help, stdout);
        *exit_code = 0;
        return true;
    }
    if (std::strcmp(arg, "--version") == 0) {
        std::printf("%s %s\n", program, MOONSWEEP_VERSION);
        *exit_code = 0;
        return true;
    }
    return false;
}
