ms_add_test(mfp68901_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mfp68901_test.cpp
  LIBS ms_chips)
