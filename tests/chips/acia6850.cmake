ms_add_test(acia6850_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/acia6850_test.cpp
  LIBS ms_chips)
