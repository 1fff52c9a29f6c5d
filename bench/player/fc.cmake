# Future Composer playback speed: the fc13_14 routine alone on the 68000, and
# whole ticks through the engine (routine, Paula, mixing).
ms_add_bench(bench_fc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fc_bench.cpp
          ${CMAKE_SOURCE_DIR}/tests/player/fc_rig.cpp ${CMAKE_SOURCE_DIR}/tests/player/fc_model.cpp
  LIBS ms_player)
