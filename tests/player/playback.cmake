ms_add_test(playback_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/playback_test.cpp LIBS ms_player)
