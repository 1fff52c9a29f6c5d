# Packs a generated file with the icepack tool, unpacks it again and compares.
# Run with -DICEPACK=<tool> -DWORK=<folder>.
file(MAKE_DIRECTORY ${WORK})
set(text "")
foreach(i RANGE 400)
  math(EXPR v "(${i} * 37) % 101")
  string(APPEND text "line ${i}: the moon sweeps ${v} times\n")
endforeach()
file(WRITE ${WORK}/plain.txt "${text}")

foreach(step "pack;plain.txt;packed.ice" "unpack;packed.ice;unpacked.txt")
  list(GET step 0 command)
  list(GET step 1 input)
  list(GET step 2 output)
  execute_process(COMMAND ${ICEPACK} ${command} ${WORK}/${input} ${WORK}/${output} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "icepack ${command} failed with ${rc}")
  endif()
endforeach()

file(READ ${WORK}/packed.ice magic LIMIT 4 HEX)  # "ICE!" is 49434521
file(SIZE ${WORK}/plain.txt plain_size)
file(SIZE ${WORK}/packed.ice packed_size)
if(NOT magic STREQUAL "49434521" OR NOT packed_size LESS plain_size)
  message(FATAL_ERROR "not an ICE file (\"${magic}\"), or not smaller (${packed_size} of ${plain_size} bytes)")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/plain.txt ${WORK}/unpacked.txt
                RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "the unpacked file differs from the original")
endif()
# A file that is not ICE must be refused.
execute_process(COMMAND ${ICEPACK} unpack ${WORK}/plain.txt ${WORK}/refused.bin RESULT_VARIABLE rc)
if(rc EQUAL 0)
  message(FATAL_ERROR "icepack unpacked a file that is not ICE")
endif()
