# The intro's two threads on the headless host: music start, streaming with
# the engine handed to and fro, and stop; and the intro's own scene loop
# beside its stream. make test-thread builds them with ThreadSanitizer
# (MOONSWEEP_TSAN), where a report fails them. One program each: the engine
# is made once per process.
if(TARGET ms_audio AND TARGET ms_platform_headless AND TARGET ms_intro_resources)
  ms_add_test(stream_thread_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/stream_thread_test.cpp
    LIBS ms_audio ms_platform_headless ms_intro_resources)
endif()
if(TARGET ms_intro AND TARGET ms_audio AND TARGET ms_platform_headless AND TARGET ms_intro_resources)
  ms_add_test(stream_thread_intro_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/stream_thread_intro_test.cpp
    LIBS ms_intro ms_audio ms_platform_headless ms_intro_resources)
endif()
