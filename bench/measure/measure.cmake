# measure_speed: single measured runs of the CPU and the engine, for timing
# and for callgrind's host-instruction counts (tools/measure-speed.sh).
# Not a Google Benchmark program: `make bench` does not run it.
if(TARGET ms_cpu)
  add_executable(measure_speed ${CMAKE_CURRENT_LIST_DIR}/measure_speed.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/../cpu/bench_program.cpp)
  set_target_properties(measure_speed PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench/measure)
  target_link_libraries(measure_speed PRIVATE ms_player ms_warnings)
  target_include_directories(measure_speed PRIVATE ${CMAKE_SOURCE_DIR})
  ms_use_shared_data(measure_speed)
endif()
