# Emulated instructions per second on the 68000 benchmark program.
if(TARGET ms_cpu)
  ms_add_bench(bench_cpu
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/cpu_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/bench_program.cpp
    LIBS ms_cpu)
endif()
