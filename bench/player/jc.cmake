# JamCracker playback speed: the JamCrackerPro routine alone on the 68000, and
# whole ticks through the engine (routine, Paula, mixing).
ms_add_bench(bench_jc SOURCES ${CMAKE_CURRENT_LIST_DIR}/jc_bench.cpp LIBS ms_player ms_jcwrite)
