ms_add_test(routines_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/routines_test.cpp LIBS ms_player ms_icepack)
