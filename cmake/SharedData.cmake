# The test data kept outside the repository (68000 test suite, real music,
# the benchmark program): MOONSWEEP_SHARED_DIR, ../shared beside the source
# tree unless set. ms_use_shared_data(<target>) hands that folder and the
# source folder to a test or benchmark program as MOONSWEEP_SHARED_DIR and
# MOONSWEEP_SOURCE_DIR.
set(MOONSWEEP_SHARED_DIR "${CMAKE_SOURCE_DIR}/../shared" CACHE PATH "Folder with the outside test data")
get_filename_component(MOONSWEEP_SHARED_DIR "${MOONSWEEP_SHARED_DIR}" ABSOLUTE)

function(ms_use_shared_data target)
  target_compile_definitions(${target} PRIVATE MOONSWEEP_SHARED_DIR="${MOONSWEEP_SHARED_DIR}"
                                               MOONSWEEP_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()
