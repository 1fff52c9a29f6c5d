# The embedder's view through player/player.h: version, texts, identification,
# disk and track details, status and the chips' registers.
ms_add_test(player_info_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/player_info_test.cpp LIBS ms_player ms_icepack)
