ms_add_test(engine_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_test.cpp ${CMAKE_CURRENT_LIST_DIR}/engine_c_check.c LIBS ms_player)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/engine_c_check.c PROPERTIES COMPILE_OPTIONS "-std=c99;-pedantic")
