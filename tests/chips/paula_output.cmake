ms_add_test(paula_output_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/paula_output_test.cpp
  LIBS ms_chips)
