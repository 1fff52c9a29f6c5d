if(TARGET ms_intro AND TARGET ms_intro_resources AND TARGET ms_platform_host)
  ms_add_bench(bench_intro_frame
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_bench.cpp
    LIBS ms_intro ms_platform_host ms_intro_resources)
endif()
