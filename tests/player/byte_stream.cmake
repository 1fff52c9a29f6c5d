ms_add_test(byte_stream_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/byte_stream_test.cpp LIBS ms_player)
