# 68000 routines are written for GNU as and committed twice: the source (.s)
# and its assembled bytes as a generated C++ include (.inc), so that a build
# without the cross assembler still works.
#
# m68k_routine(<name> SOURCE <file.s> OUTPUT <file.inc> [ORIGIN <address>] [DEPENDS <files>...])
#
# When m68k-linux-gnu-as is present the build reassembles SOURCE into the build
# tree, and the test m68k_routine_<name>_current fails when the committed bytes
# differ. `cmake --build <dir> --target m68k_routines_update` copies the fresh
# bytes over the committed ones.
find_program(M68K_AS m68k-linux-gnu-as)
find_program(M68K_LD m68k-linux-gnu-ld)
find_program(M68K_OBJCOPY m68k-linux-gnu-objcopy)

if(M68K_AS AND M68K_LD AND M68K_OBJCOPY)
  set(M68K_TOOLS_FOUND TRUE)
  if(NOT TARGET m68k_routines_update)
    add_custom_target(m68k_routines_update)
  endif()
else()
  set(M68K_TOOLS_FOUND FALSE)
  message(STATUS "m68k-linux-gnu binutils not found: using the committed 68000 routine bytes")
endif()

set(M68K_BIN2INC ${CMAKE_CURRENT_LIST_DIR}/bin2inc.cmake)

function(m68k_routine name)
  cmake_parse_arguments(R "" "SOURCE;OUTPUT;ORIGIN" "DEPENDS" ${ARGN})
  if(NOT R_ORIGIN)
    set(R_ORIGIN 0)
  endif()
  get_filename_component(src ${R_SOURCE} ABSOLUTE)
  get_filename_component(committed ${R_OUTPUT} ABSOLUTE)
  get_filename_component(src_dir ${src} DIRECTORY)
  file(RELATIVE_PATH src_rel ${CMAKE_SOURCE_DIR} ${src})
  if(NOT M68K_TOOLS_FOUND)
    return()
  endif()
  set(work ${CMAKE_BINARY_DIR}/m68k)
  set(fresh ${work}/${name}.inc)
  add_custom_command(OUTPUT ${fresh}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${work}
    COMMAND ${M68K_AS} -m68000 --register-prefix-optional -I ${src_dir} -o ${work}/${name}.o ${src}
    COMMAND ${M68K_LD} -Ttext=${R_ORIGIN} -e ${R_ORIGIN} -o ${work}/${name}.elf ${work}/${name}.o
    COMMAND ${M68K_OBJCOPY} -O binary ${work}/${name}.elf ${work}/${name}.bin
    COMMAND ${CMAKE_COMMAND} -DIN=${work}/${name}.bin -DOUT=${fresh} -DSOURCE=${src_rel} -P ${M68K_BIN2INC}
    DEPENDS ${src} ${M68K_BIN2INC} ${R_DEPENDS}
    COMMENT "Assembling 68000 routine ${name}"
    VERBATIM)
  add_custom_target(m68k_${name} ALL DEPENDS ${fresh})
  add_test(NAME m68k_routine_${name}_current
           COMMAND ${CMAKE_COMMAND} -E compare_files ${fresh} ${committed})
  add_custom_target(m68k_update_${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${fresh} ${committed}
    DEPENDS ${fresh} VERBATIM)
  add_dependencies(m68k_routines_update m68k_update_${name})
endfunction()
