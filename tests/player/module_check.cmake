# Amiga module header checks, ICE-packed modules, the output stage's choice.
ms_add_test(module_check_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/module_check_test.cpp
            LIBS ms_player ms_icepack ms_fcwrite ms_jcwrite)
