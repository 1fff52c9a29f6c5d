# Hostile input end to end. The chip storm is an SNDH program of our own,
# assembled like the built-in routines.
m68k_routine(fixture_chip_storm
  SOURCE ${CMAKE_CURRENT_LIST_DIR}/fixtures/chip_storm.s
  OUTPUT ${CMAKE_CURRENT_LIST_DIR}/fixtures/chip_storm.inc
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fixtures/sndh_header.i)
# Every case is bounded by what the engine counts (ticks, the CPU's
# instruction guard, the ICE nesting limit); the timeout is the backstop.
ms_add_test(hostile_input_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostile_input_test.cpp
            LIBS ms_player ms_icepack TIMEOUT 60)
