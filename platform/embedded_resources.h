// Resources carried inside the executable on hosts without a resource
// section of their own (sdl, headless): a table the executable installs
// before the intro starts. The build generates the intro's table from the
// files in assets/ (a bitmap without its 14-byte file header, as a Windows
// resource holds it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

struct EmbeddedResource {
    ResourceType type;
    int number;
    const uint8_t* data;
    size_t bytes;
};

// Makes resource_load search table (count entries); replaces any earlier
// table. The table must outlive its use.
void resource_install(const EmbeddedResource* table, size_t count);

// The intro's own resources, generated from assets/ (library ms_intro_resources).
extern const EmbeddedResource intro_resources[];
extern const size_t intro_resource_count;
