# End-to-end tests of moonplay: the executable run on fixtures of our own (SNDH
# programs assembled here, modules written by fcwrite and jcwrite, ICE packing
# by the icepack library) and, when present, real music files.
if(TARGET moonplay)
  foreach(fixture sweep runaway dma)
    m68k_routine(moonplay_fixture_${fixture}
      SOURCE ${CMAKE_CURRENT_LIST_DIR}/fixtures/${fixture}.s
      OUTPUT ${CMAKE_CURRENT_LIST_DIR}/fixtures/${fixture}.inc)
  endforeach()
  ms_add_test(moonplay_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/moonplay_test.cpp
              LIBS ms_fcwrite ms_jcwrite ms_icepack PkgConfig::MOONPLAY_SNDFILE)
  target_compile_definitions(moonplay_tests PRIVATE MOONPLAY_PATH="$<TARGET_FILE:moonplay>"
                                                 MOONPLAY_VERSION="${PROJECT_VERSION}")
  add_dependencies(moonplay_tests moonplay)
endif()
