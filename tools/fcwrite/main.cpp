// fcwrite SOURCE OUTPUT: compiles a Future Composer text source (fcwrite.h)
// into a module file.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/fcwrite/fcwrite.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fcwrite SOURCE.txt OUTPUT.fc\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::fprintf(stderr, "fcwrite: cannot open %s\n", argv[1]);
        return 1;
    }
    std::string source;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) source.append(buffer, n);
    std::fclose(in);
    std::string dir = argv[1];
    const size_t slash = dir.find_last_of('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash);

    std::vector<uint8_t> module;
    std::string error;
    if (fc_write_module(source, dir, &module, &error) < 0) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(module.data(), 1, module.size(), out) != module.size()) {
        std::fprintf(stderr, "fcwrite: cannot write %s\n", argv[2]);
        if (out) std::fclose(out);
        return 1;
    }
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "fcwrite: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
