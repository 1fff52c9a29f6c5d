// jcwrite SOURCE OUTPUT: compiles a JamCracker text source (jcwrite.h) into
// a module file.
#include "tools/jcwrite/jcwrite.h"
#include "tools/module_writer_main.h"

int main(int argc, char** argv) {
    return module_writer_main("jcwrite", "SOURCE.jcs OUTPUT.jam", jc_write_module, argc, argv);
}
