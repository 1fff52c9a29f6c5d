ms_add_test(disk_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/disk_test.cpp LIBS ms_player ms_icepack)
