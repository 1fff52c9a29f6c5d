# The install tree as an embedder uses it (tests/install/install_test.sh).
# Sanitizer builds instrument the library, which a plain C program cannot
# link: the test runs in the ordinary builds.
if(TARGET ms_engine_shared AND TARGET moonplay AND NOT MOONSWEEP_SANITIZE AND NOT MOONSWEEP_TSAN)
  add_test(NAME install_tree_embeds
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/install_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${PROJECT_VERSION})
  set_tests_properties(install_tree_embeds PROPERTIES TIMEOUT 300 LABELS install)
endif()
