ms_add_test(shifter_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shifter_test.cpp
  LIBS ms_chips)
