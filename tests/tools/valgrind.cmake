# Valgrind's memcheck over `moonplay render` of one file of each kind (make
# test-valgrind: a build folder of its own, configured with
# MOONSWEEP_VALGRIND). Real files from the outside music folder where there
# are some, files made from our own sources otherwise.
option(MOONSWEEP_VALGRIND "Register the Valgrind runs of moonplay render (label valgrind)" OFF)
if(MOONSWEEP_VALGRIND AND TARGET moonplay AND TARGET fcwrite AND TARGET jcwrite AND TARGET icepack)
  if(MOONSWEEP_SANITIZE OR MOONSWEEP_TSAN)
    message(FATAL_ERROR "MOONSWEEP_VALGRIND wants a build without sanitizers")
  endif()
  find_program(MOONSWEEP_VALGRIND_PROGRAM valgrind REQUIRED)
  foreach(kind fc13 fc14 jam sndh sndh_ice)
    add_test(NAME Valgrind.MoonplayRender.${kind}
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/valgrind_render.sh ${kind} ${CMAKE_BINARY_DIR}/valgrind/${kind}
                     $<TARGET_FILE:moonplay> $<TARGET_FILE:fcwrite> $<TARGET_FILE:jcwrite> $<TARGET_FILE:icepack>
                     ${CMAKE_SOURCE_DIR} ${MOONSWEEP_SHARED_DIR})
    set_tests_properties(Valgrind.MoonplayRender.${kind} PROPERTIES
                         LABELS valgrind TIMEOUT 600)
  endforeach()
endif()
