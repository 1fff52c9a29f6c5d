# moonplay trace: the chip state after each replay tick, for FC modules built
# in code, our own SNDH programs and the real modules of the corpus.
m68k_routine(fixture_trace_steps
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/fixtures/trace_steps.s
  OUTPUT ${CMAKE_CURRENT_LIST_DIR}/fixtures/trace_steps.inc)
ms_add_test(trace_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/trace_test.cpp ${CMAKE_SOURCE_DIR}/tools/moonplay/trace.cpp
  LIBS ms_player ms_fcwrite)
