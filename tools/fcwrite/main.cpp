// fcwrite SOURCE OUTPUT: compiles a Future Composer text source (fcwrite.h)
// into a module file.
#include "tools/fcwrite/fcwrite.h"
#include "tools/module_writer_main.h"

int main(int argc, char** argv) {
    return module_writer_main("fcwrite", "SOURCE.txt OUTPUT.fc", fc_write_module, argc, argv);
}
