# The JamCrackerPro replay routine against the replay model, and the jcwrite tool.
ms_add_test(jc_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/jc_test.cpp ${CMAKE_CURRENT_LIST_DIR}/jc_model.cpp
          ${CMAKE_CURRENT_LIST_DIR}/jcwrite_test.cpp
  LIBS ms_cpu ms_jcwrite)
# Through the engine: loaded, set up and rendered with Paula.
ms_add_test(jc_engine_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/jc_engine_test.cpp LIBS ms_player ms_jcwrite)
# The command line: the example source compiles, a missing file fails.
add_test(NAME jcwrite_example
         COMMAND jcwrite ${CMAKE_SOURCE_DIR}/tools/jcwrite/example.jcs ${CMAKE_CURRENT_BINARY_DIR}/example.jam)
add_test(NAME jcwrite_missing_source COMMAND jcwrite ${CMAKE_CURRENT_BINARY_DIR}/no-such-file.jcs out.jam)
set_tests_properties(jcwrite_missing_source PROPERTIES WILL_FAIL TRUE)
