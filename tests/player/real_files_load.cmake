ms_add_test(real_files_load_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/real_files_load_test.cpp
            LIBS ms_player ms_icepack)
