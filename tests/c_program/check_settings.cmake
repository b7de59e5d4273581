# Configures the source tree's fenrik program over the fixture set with one
# wrong setting at a time and checks that the configuration stops with a
# message naming the variable and its value; with every setting right it
# goes through. Configuration only: nothing is built.
# cmake -DSOURCE=... -DROMS=... -DBIOS_PATH=... -DSCRATCH=... -P check_settings.cmake
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
set(script ${SOURCE}/tools/recompiler/mvs-round.txt)
set(list ${SCRATCH}/misses.txt)
file(WRITE ${list} "0002B8\n")

# configure_with(<variable> <value> <expected>): every setting right but
# <variable>, which is <value>; <expected> is the problem the message names
# after "<variable> is "<value>": ", or OK when the configuration must pass.
function(configure_with variable value expected)
  set(settings HALVORN_FENRIK_ROMS ${ROMS} HALVORN_FENRIK_BIOS_PATH ${BIOS_PATH}
      HALVORN_FENRIK_BIOS sp-s2.sp1 HALVORN_FENRIK_MISSES ${list} HALVORN_FENRIK_SCRIPT ${script}
      HALVORN_FENRIK_ROUND_FRAMES 60)
  # The settings go in through a cache script, so that a value may hold ';'.
  set(text)
  list(LENGTH settings count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET settings ${i} name)
    list(GET settings ${j} setting)
    if(name STREQUAL variable)
      set(setting "${value}")
    endif()
    string(APPEND text "set(${name} [==[${setting}]==] CACHE STRING \"\" FORCE)\n")
  endforeach()
  file(WRITE ${SCRATCH}/settings.cmake "${text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -C ${SCRATCH}/settings.cmake -S ${SOURCE} -B ${SCRATCH}/build
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # CMake wraps a long message over indented lines.
  string(REGEX REPLACE "[ \t\r\n]+" " " flat "${output}")
  if(expected STREQUAL "OK")
    if(NOT result EQUAL 0)
      message(SEND_ERROR "${variable} \"${value}\" was refused:\n${output}")
    endif()
    return()
  endif()
  string(FIND "${flat}" "${variable} is \"${value}\": ${expected}" at)
  if(result EQUAL 0 OR at LESS 0)
    message(SEND_ERROR "${variable} \"${value}\": no message \"${expected}\" (exit ${result}):\n${output}")
  endif()
endfunction()

set(frames "the round's length must be a whole number of frames from 1 to 10000000")
configure_with(HALVORN_FENRIK_ROMS ${SCRATCH}/none "not a directory")
configure_with(HALVORN_FENRIK_ROMS ${list} "not a directory")
configure_with(HALVORN_FENRIK_ROMS "${ROMS};${BIOS_PATH}" "a path may not hold ';'")
configure_with(HALVORN_FENRIK_BIOS_PATH ${SCRATCH}/none "not a directory")
configure_with(HALVORN_FENRIK_BIOS_PATH "${BIOS_PATH};${ROMS}" "a path may not hold ';'")
configure_with(HALVORN_FENRIK_BIOS none.sp1 "no file ${BIOS_PATH}/none.sp1")
configure_with(HALVORN_FENRIK_BIOS "sp-s2.sp1;x" "a path may not hold ';'")
configure_with(HALVORN_FENRIK_MISSES ${SCRATCH}/none.txt "\"${SCRATCH}/none.txt\" is not a file")
configure_with(HALVORN_FENRIK_MISSES "${list};${ROMS}" "\"${ROMS}\" is not a file")
configure_with(HALVORN_FENRIK_SCRIPT ${SCRATCH}/none.txt "not a file")
configure_with(HALVORN_FENRIK_SCRIPT ${ROMS} "not a file")
configure_with(HALVORN_FENRIK_SCRIPT "${script};${list}" "a path may not hold ';'")
foreach(value 99999999999999999999 10000001 0 -1 abc 3.5 "" " 60" "60;60")
  configure_with(HALVORN_FENRIK_ROUND_FRAMES "${value}" "${frames}")
endforeach()
configure_with(HALVORN_FENRIK_ROUND_FRAMES 10000000 OK)
configure_with(HALVORN_FENRIK_MISSES "${list};${list}" OK)
