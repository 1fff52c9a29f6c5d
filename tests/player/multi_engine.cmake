# Engines side by side: interleaved on one thread and on eight threads (also
# under ThreadSanitizer in make test-thread).
find_package(Threads REQUIRED)
ms_add_test(multi_engine_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/multi_engine_test.cpp
            LIBS ms_player ms_jcwrite Threads::Threads)
