# Emulated instructions per second on the 68000 benchmark program.
if(TARGET ms_cpu)
  ms_add_bench(bench_cpu
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/cpu_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/bench_program.cpp
    LIBS ms_cpu)
endif()

# The replay-like routine that the run-loop benchmark calls through cpu_run_routine.
m68k_routine(bench_mix_tick SOURCE ${CMAKE_CURRENT_LIST_DIR}/mix_tick.s
             OUTPUT ${CMAKE_CURRENT_LIST_DIR}/mix_tick.inc ORIGIN 0x2000)
