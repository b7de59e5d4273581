# Runs a program of the fixture set headless and muted and checks what it
# prints: the self-test byte at 0x100000 (HV_WATCH) turns 1 and never 2,
# a --verify run reports 0 mismatches, and, with MIN_NATIVE, the [exec]
# line's native share is at least that many percent.
# cmake -DPROGRAM=... -DROMS=... -DBIOS_PATH=... -DFRAMES=... [-DMIN_NATIVE=...] [-DARGS=a;b] -P check_run.cmake
cmake_policy(VERSION 3.25)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env HV_WATCH=100000
          ${PROGRAM} --rom-path ${ROMS} --bios-path ${BIOS_PATH} --headless --mute --frames ${FRAMES} ${ARGS}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "exit code ${result}:\n${output}")
endif()
if(NOT output MATCHES "\\$100000: 00 -> 01" OR output MATCHES "\\$100000: [0-9A-F][0-9A-F] -> 02")
  message(FATAL_ERROR "the self-test did not pass:\n${output}")
endif()
if("--verify" IN_LIST ARGS AND NOT output MATCHES "\\[verify\\] [1-9][0-9]* blocks checked, 0 mismatches")
  message(FATAL_ERROR "the verified run found mismatches:\n${output}")
endif()
string(REGEX MATCH "\\(([0-9.]+)% native\\)" share "${output}")
if(NOT share)
  message(FATAL_ERROR "no [exec] line:\n${output}")
endif()
set(share ${CMAKE_MATCH_1})
if(MIN_NATIVE AND share LESS MIN_NATIVE)
  message(FATAL_ERROR "${share}% native, below ${MIN_NATIVE}%:\n${output}")
endif()
message(STATUS "self-test passed, ${share}% native")
