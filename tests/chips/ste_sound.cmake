ms_add_test(ste_sound_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ste_sound_test.cpp
  LIBS ms_chips)
