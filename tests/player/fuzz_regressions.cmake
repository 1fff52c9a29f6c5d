# The fuzz targets' entry points, compiled in under names of their own, replay
# the inputs in fuzz_inputs/ that once made them fail and the corpus kept in
# fuzz/corpus/.
set(fuzz_sources)
foreach(target player ice sndh cpu)
  set(source ${CMAKE_SOURCE_DIR}/fuzz/${target}_fuzz.cpp)
  set_source_files_properties(${source} PROPERTIES COMPILE_DEFINITIONS FUZZ_ENTRY=fuzz_${target}_entry)
  list(APPEND fuzz_sources ${source})
endforeach()
ms_add_test(fuzz_regressions_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_regressions_test.cpp ${fuzz_sources}
  LIBS ms_player ms_icepack)
target_compile_definitions(fuzz_regressions_tests PRIVATE
  FUZZ_INPUTS_DIR="${CMAKE_CURRENT_LIST_DIR}/fuzz_inputs" FUZZ_CORPUS_DIR="${CMAKE_SOURCE_DIR}/fuzz/corpus")
