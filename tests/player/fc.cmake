# The fc13_14 replay routine against the replay model, and the fcwrite tool.
ms_add_test(fc_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fc_test.cpp ${CMAKE_CURRENT_LIST_DIR}/fc_model.cpp
          ${CMAKE_CURRENT_LIST_DIR}/fc_rig.cpp ${CMAKE_CURRENT_LIST_DIR}/fcwrite_test.cpp
  LIBS ms_cpu ms_fcwrite)
# Through the engine: loaded, set up and rendered with Paula.
ms_add_test(fc_engine_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/fc_engine_test.cpp LIBS ms_player ms_fcwrite)
# The command line: the example source compiles, a missing file fails.
add_test(NAME fcwrite_example
         COMMAND fcwrite ${CMAKE_SOURCE_DIR}/tools/fcwrite/example.fcs ${CMAKE_CURRENT_BINARY_DIR}/example.fc14)
add_test(NAME fcwrite_missing_source COMMAND fcwrite ${CMAKE_CURRENT_BINARY_DIR}/no-such-file.fcs out.fc)
set_tests_properties(fcwrite_missing_source PROPERTIES WILL_FAIL TRUE)
