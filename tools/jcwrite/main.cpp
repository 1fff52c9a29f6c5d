// jcwrite SOURCE OUTPUT: compiles a JamCracker text source (jcwrite.h) into
// a module file.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/jcwrite/jcwrite.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: jcwrite SOURCE.jcs OUTPUT.jam\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "jcwrite: cannot open %s\n", argv[1]);
        return 1;
    }
    const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string path = argv[1];
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);

    std::vector<uint8_t> module;
    std::string error;
    if (jc_write_module(source, dir, &module, &error) < 0) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(module.data()), std::streamsize(module.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "jcwrite: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
