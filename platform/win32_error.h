// The win32 host's reason for its last failure, shared by its display and
// sound halves and read through platform_error.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdio>

inline char win32_error_text[200] = "";

inline void win32_set_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(win32_error_text, sizeof win32_error_text, format, args);
    va_end(args);
}
