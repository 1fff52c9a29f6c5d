ms_add_test(cpu_bus_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bus_test.cpp
  LIBS ms_cpu)
