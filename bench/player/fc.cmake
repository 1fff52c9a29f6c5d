# Future Composer playback speed: the fc13_14 routine alone on the 68000, and
# (once Paula's mixer is built) whole ticks through the engine.
set(fc_bench_sources ${CMAKE_CURRENT_LIST_DIR}/fc_bench.cpp
    ${CMAKE_SOURCE_DIR}/tests/player/fc_rig.cpp ${CMAKE_SOURCE_DIR}/tests/player/fc_model.cpp)
if(TARGET ms_player AND EXISTS ${CMAKE_SOURCE_DIR}/chips/paula.cpp)
  ms_add_bench(bench_fc SOURCES ${fc_bench_sources} LIBS ms_player)
  target_compile_definitions(bench_fc PRIVATE FC_BENCH_ENGINE=1)
else()
  ms_add_bench(bench_fc SOURCES ${fc_bench_sources} LIBS ms_cpu)
endif()
