# The intro's picture side, on the headless host, with the music replaced by
# a test double (the real music is ms_audio).
if(TARGET ms_intro AND TARGET ms_platform_headless)
  add_library(ms_music_test_double STATIC ${CMAKE_CURRENT_LIST_DIR}/music_test_double.cpp)
  target_include_directories(ms_music_test_double PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(ms_music_test_double PRIVATE ms_warnings)

  ms_add_test(intro_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/assets_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/display_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/image_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/scene_test.cpp
    LIBS ms_intro ms_music_test_double ms_platform_headless ms_intro_resources)
endif()

# The headless runner with its own options, writing two frames.
if(TARGET ms_intro_resources AND TARGET ms_platform_headless)
  add_executable(intro_headless_with_music_double ${CMAKE_SOURCE_DIR}/intro/main_headless.cpp)
  target_link_libraries(intro_headless_with_music_double PRIVATE ms_intro ms_music_test_double
                        ms_platform_headless ms_intro_resources ms_warnings)
  set(runner_out ${CMAKE_BINARY_DIR}/screenshots/headless)
  add_test(NAME IntroHeadless.RunnerWritesTheChosenFrames
           COMMAND sh -c "rm -rf '${runner_out}' && mkdir -p '${runner_out}' && \
'$<TARGET_FILE:intro_headless_with_music_double>' --out '${runner_out}' --shot 5 --shot 1 --seconds 6 && \
test -s '${runner_out}/frame-001.000s.png' && test -s '${runner_out}/frame-005.000s.png' && \
! '$<TARGET_FILE:intro_headless_with_music_double>' --shot soon 2>/dev/null")
endif()

# The committed pictures are what the generator draws now.
if(TARGET mkassets)
  set(assets_out ${CMAKE_BINARY_DIR}/mkassets-check)
  add_test(NAME IntroAssets.CommittedPicturesMatchTheirGenerator
           COMMAND sh -c "rm -rf '${assets_out}' && mkdir -p '${assets_out}' && \
'$<TARGET_FILE:mkassets>' '${assets_out}' >/dev/null && \
for f in logo font background; do cmp '${assets_out}/'$f.bmp '${CMAKE_SOURCE_DIR}/assets/'$f.bmp || exit 1; done")
endif()

# --help and --version of the intro executables: exit code 0, the text on
# standard output; any other argument: exit code 2 and a line on standard
# error. The SDL intro starts nothing for them (no display is needed). Each
# test keeps its error text in a file of its own: they run side by side.
foreach(intro moonsweep moonsweep-headless)
  if(TARGET ${intro})
    add_test(NAME IntroOptions.${intro}HelpVersionAndUnknownOptions
             COMMAND sh -c "exe='$<TARGET_FILE:${intro}>'; \
\"$exe\" --help | grep -q '^usage: ${intro} ' && \
test \"$(\"$exe\" --version)\" = '${intro} ${PROJECT_VERSION}' && \
{ \"$exe\" --bogus >/dev/null 2>err-${intro}.txt; test $? = 2; } && grep -q 'bogus\\|usage' err-${intro}.txt")
    set_tests_properties(IntroOptions.${intro}HelpVersionAndUnknownOptions PROPERTIES
                         ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy" TIMEOUT 30)
  endif()
endforeach()
