# Pinned output: hashes of the frames every music file renders.
ms_add_test(render_hash_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_hash_test.cpp LIBS ms_player ms_jcwrite)
