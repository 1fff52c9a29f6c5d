ms_add_test(sndh_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/sndh_test.cpp LIBS ms_player)
