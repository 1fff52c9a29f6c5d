# ms_subsystem(<library> [LIBS <libraries>...]): the static library of one
# subsystem folder, built from every .cpp in it. Nothing is made while the
# folder holds no source yet.
function(ms_subsystem library)
  cmake_parse_arguments(S "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_library(${library} STATIC ${sources})
  target_include_directories(${library} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${library} PUBLIC ${S_LIBS} PRIVATE ms_warnings)
endfunction()
