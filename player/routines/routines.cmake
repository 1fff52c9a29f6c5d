# The built-in 68000 routines: one m68k_routine line each (cmake/M68kRoutine.cmake).
m68k_routine(fc13_14 SOURCE ${CMAKE_CURRENT_LIST_DIR}/fc13_14.s OUTPUT ${CMAKE_CURRENT_LIST_DIR}/fc13_14.inc ORIGIN 0x8000)
m68k_routine(xbios SOURCE ${CMAKE_CURRENT_LIST_DIR}/xbios.s OUTPUT ${CMAKE_CURRENT_LIST_DIR}/xbios.inc ORIGIN 0x600)
m68k_routine(sndh_ice SOURCE ${CMAKE_CURRENT_LIST_DIR}/sndh_ice.s OUTPUT ${CMAKE_CURRENT_LIST_DIR}/sndh_ice.inc ORIGIN 0x8000)
m68k_routine(jamcracker SOURCE ${CMAKE_CURRENT_LIST_DIR}/jamcracker.s OUTPUT ${CMAKE_CURRENT_LIST_DIR}/jamcracker.inc ORIGIN 0x8000)
