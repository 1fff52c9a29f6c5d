ms_add_bench(bench_paula
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/paula_bench.cpp
  LIBS ms_chips)
