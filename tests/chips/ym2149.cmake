ms_add_test(ym2149_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ym2149_test.cpp
  LIBS ms_chips)
