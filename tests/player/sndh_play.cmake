# Small SNDH programs of our own, assembled like the built-in routines.
foreach(fixture ym_tone subsongs mfp_timer ste_dma tone_rate ym_reads st_memory midi_wait)
  m68k_routine(fixture_${fixture}
    SOURCE ${CMAKE_CURRENT_LIST_DIR}/fixtures/${fixture}.s
    OUTPUT ${CMAKE_CURRENT_LIST_DIR}/fixtures/${fixture}.inc
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fixtures/sndh_header.i)
endforeach()
ms_add_test(sndh_play_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/sndh_play_test.cpp LIBS ms_player)
