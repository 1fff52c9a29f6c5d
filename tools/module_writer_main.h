// The command line shared by the module writers (fcwrite, jcwrite):
// TOOL SOURCE OUTPUT compiles a text source into a module file. Paths named
// in the source are relative to the source's directory. Exit code 0, 1 for a
// file or source error (reported on stderr), 2 for a wrong command line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/file_io.h"

using ModuleWriter = int (*)(std::string_view source, const std::string& base_dir, std::vector<uint8_t>* module,
                             std::string* error);

inline int module_writer_main(const char* tool, const char* usage, ModuleWriter write, int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s %s\n", tool, usage);
        return 2;
    }
    std::vector<uint8_t> text;
    if (!file_read_all(argv[1], &text)) {
        std::fprintf(stderr, "%s: cannot open %s\n", tool, argv[1]);
        return 1;
    }
    std::vector<uint8_t> module;
    std::string error;
    if (write(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), file_directory(argv[1]),
              &module, &error) < 0) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!file_write_all(argv[2], module)) {
        std::fprintf(stderr, "%s: cannot write %s\n", tool, argv[2]);
        return 1;
    }
    return 0;
}
