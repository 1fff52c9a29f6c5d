# The intro's picture side, on the headless host, with the music replaced by
# a test double (the real music is ms_audio).
if(TARGET ms_intro AND TARGET ms_platform_headless)
  add_library(ms_music_test_double STATIC ${CMAKE_CURRENT_LIST_DIR}/music_test_double.cpp)
  target_include_directories(ms_music_test_double PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(ms_music_test_double PRIVATE ms_warnings)

  ms_add_test(intro_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/scene_test.cpp
    LIBS ms_intro ms_music_test_double ms_platform_headless ms_intro_resources)
endif()
