ms_add_bench(bench_ym
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ym_bench.cpp
  LIBS ms_chips)
