ms_add_test(paula_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/paula_test.cpp
  LIBS ms_chips)
