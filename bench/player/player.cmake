ms_add_bench(bench_player SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_bench.cpp LIBS ms_player)
