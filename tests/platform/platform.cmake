# The host layer: DIB reader, host bitmaps, the headless backend; and, under
# Xvfb, the SDL intro as a person sees it.
if(TARGET ms_platform_headless)
  ms_add_test(platform_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/dib_test.cpp
    LIBS ms_platform_headless)
endif()
