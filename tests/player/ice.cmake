ms_add_test(ice_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/ice_test.cpp LIBS ms_player ms_icepack)
