# The sound stream's refill: one 30 ms refill of the ring from the intro's
# tune, through the headless host's ring.
if(TARGET ms_audio AND TARGET ms_platform_headless)
  ms_add_bench(bench_stream SOURCES ${CMAKE_CURRENT_LIST_DIR}/stream_bench.cpp
               LIBS ms_audio ms_platform_headless)
endif()
