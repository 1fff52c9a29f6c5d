ms_add_test(stereo_mix_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stereo_mix_test.cpp
  LIBS ms_chips)
