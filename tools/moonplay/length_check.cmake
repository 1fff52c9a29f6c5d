# CTest check of `moonplay render` with a length no WAV file can hold: it
# must end with exit code 1 and say why, whatever the number of seconds.
foreach(seconds 100000 1e300)
  execute_process(COMMAND "${MOONPLAY}" render "${MUSIC}" -o "${OUT}" --seconds ${seconds}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc STREQUAL "1")
    message(FATAL_ERROR "--seconds ${seconds}: exit ${rc}, expected 1 (${err})")
  endif()
  if(NOT err MATCHES "too long for a WAV file")
    message(FATAL_ERROR "--seconds ${seconds}: the reason is missing: ${err}")
  endif()
endforeach()
