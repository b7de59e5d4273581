# Configures the source tree's fenrik program over the fixture set with one
# wrong setting at a time and checks that the configuration stops with a
# message naming the variable and its value; with every setting right it
# goes through and the cache holds each path as the build reads it, a
# relative one made absolute from the directory cmake was started in.
# Configuration only: nothing is built.
# cmake -DSOURCE=... -DROMS=... -DBIOS_PATH=... -DSCRATCH=... -P check_settings.cmake
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
set(script ${SOURCE}/tools/recompiler/mvs-round.txt)
set(list ${SCRATCH}/misses.txt)
file(WRITE ${list} "0002B8\n")

# configure_with(<variable> <value> <expected> [FROM <dir>] [READ <path>]):
# every setting right but <variable>, which is <value>, configured from
# <dir> (default: the test's own directory). <read> (default: <value>) is
# the value the configuration reads it as, a relative path made absolute
# from <dir>. <expected> is the problem the message names after
# "<variable> is "<read>": ", or OK when the configuration must pass and
# leave <read> in the cache under the settings' own type; with FROM, a
# second configuration, from the build tree as a build starts one, must
# pass and keep it there.
function(configure_with variable value expected)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "FROM;READ" "")
  set(read "${value}")
  if(DEFINED arg_READ)
    set(read "${arg_READ}")
  endif()
  set(from)
  if(DEFINED arg_FROM)
    set(from WORKING_DIRECTORY ${arg_FROM})
  endif()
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
  execute_process(COMMAND ${CMAKE_COMMAND} -C ${SCRATCH}/settings.cmake -S ${SOURCE} -B ${SCRATCH}/build ${from}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # CMake wraps a long message over indented lines.
  string(REGEX REPLACE "[ \t\r\n]+" " " flat "${output}")
  if(expected STREQUAL "OK")
    if(NOT result EQUAL 0)
      message(SEND_ERROR "${variable} \"${value}\" was refused:\n${output}")
      return()
    endif()
    if(DEFINED arg_FROM)
      execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B . WORKING_DIRECTORY ${SCRATCH}/build
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
      if(NOT result EQUAL 0)
        message(SEND_ERROR "${variable} \"${value}\" was refused configured again in the build tree:\n${output}")
        return()
      endif()
    endif()
    file(STRINGS ${SCRATCH}/build/CMakeCache.txt cached REGEX "^${variable}:")
    string(REPLACE "\\;" ";" cached "${cached}")
    if(NOT "${cached}" STREQUAL "${variable}:STRING=${read}")
      message(SEND_ERROR "${variable} \"${value}\" is cached as \"${cached}\", not as \"${read}\"")
    endif()
    return()
  endif()
  string(FIND "${flat}" "${variable} is \"${read}\": ${expected}" at)
  if(result EQUAL 0 OR at LESS 0)
    message(SEND_ERROR "${variable} \"${value}\": no message \"${variable} is \"${read}\": ${expected}\" "
      "(exit ${result}):\n${output}")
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

# A file that exists but is no regular file is refused: the recompiler
# refuses such a miss list, and the round's reading of a FIFO would wait
# for a writer (so would a check that opened it). A link is followed.
configure_with(HALVORN_FENRIK_MISSES /dev/null "\"/dev/null\" is not a regular file")
configure_with(HALVORN_FENRIK_MISSES "${list};/dev/null" "\"/dev/null\" is not a regular file")
configure_with(HALVORN_FENRIK_SCRIPT /dev/null "not a regular file")
execute_process(COMMAND mkfifo ${SCRATCH}/fifo RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "cannot make the FIFO ${SCRATCH}/fifo (${made})")
endif()
configure_with(HALVORN_FENRIK_MISSES ${SCRATCH}/fifo "\"${SCRATCH}/fifo\" is not a regular file")
configure_with(HALVORN_FENRIK_SCRIPT ${SCRATCH}/fifo "not a regular file")
file(CREATE_LINK ${list} ${SCRATCH}/link.txt SYMBOLIC)
file(CREATE_LINK ${SCRATCH}/none.txt ${SCRATCH}/broken.txt SYMBOLIC)
configure_with(HALVORN_FENRIK_MISSES ${SCRATCH}/link.txt OK)
configure_with(HALVORN_FENRIK_MISSES ${SCRATCH}/broken.txt "\"${SCRATCH}/broken.txt\" is not a file")

# A relative path, typed as the cache script types every setting, is read
# from the directory cmake was started in, here the scratch directory: not
# from the build tree, where the build's rules run, nor from the source
# tree. The cache then holds the absolute path, and the system ROM's name
# stays a name.
file(REAL_PATH ${SCRATCH} here)
file(REAL_PATH ${ROMS} roms)
file(REAL_PATH ${BIOS_PATH} system)
file(RELATIVE_PATH roms_relative ${here} ${roms})
file(RELATIVE_PATH system_relative ${here} ${system})
file(COPY_FILE ${script} ${SCRATCH}/round.txt)
configure_with(HALVORN_FENRIK_MISSES misses.txt OK FROM ${SCRATCH} READ ${here}/misses.txt)
configure_with(HALVORN_FENRIK_MISSES "./misses.txt;;${list}" OK FROM ${SCRATCH}
  READ "${here}/misses.txt;${list}")
configure_with(HALVORN_FENRIK_SCRIPT round.txt OK FROM ${SCRATCH} READ ${here}/round.txt)
configure_with(HALVORN_FENRIK_ROMS ${roms_relative} OK FROM ${SCRATCH} READ ${roms})
configure_with(HALVORN_FENRIK_BIOS_PATH ${system_relative} OK FROM ${SCRATCH} READ ${system})
configure_with(HALVORN_FENRIK_BIOS sp-s2.sp1 OK FROM ${SCRATCH})
configure_with(HALVORN_FENRIK_MISSES none.txt "\"${here}/none.txt\" is not a file" FROM ${SCRATCH}
  READ ${here}/none.txt)
# Each of these names a file or directory from the scratch build tree or
# the source tree, none from the scratch directory.
file(WRITE ${SCRATCH}/build/build-only.txt "0002B8\n")
configure_with(HALVORN_FENRIK_MISSES "misses.txt;build-only.txt" "\"${here}/build-only.txt\" is not a file"
  FROM ${SCRATCH} READ "${here}/misses.txt;${here}/build-only.txt")
configure_with(HALVORN_FENRIK_SCRIPT tools/recompiler/mvs-round.txt "not a file" FROM ${SCRATCH}
  READ ${here}/tools/recompiler/mvs-round.txt)
file(RELATIVE_PATH roms_from_build ${here}/build ${roms})
cmake_path(ABSOLUTE_PATH roms_from_build BASE_DIRECTORY ${here} NORMALIZE OUTPUT_VARIABLE roms_from_here)
configure_with(HALVORN_FENRIK_ROMS ${roms_from_build} "not a directory" FROM ${SCRATCH} READ ${roms_from_here})
# A path with a sign that a rule cannot name is read through a link in the
# build tree, which must lead to the file from there.
file(COPY_FILE ${list} "${SCRATCH}/odd:misses.txt")
configure_with(HALVORN_FENRIK_MISSES odd:misses.txt OK FROM ${SCRATCH} READ ${here}/odd:misses.txt)
set(link ${SCRATCH}/build/generated/halvorn-first.inputs/misses-1)
file(REAL_PATH ${link} linked)
if(NOT linked STREQUAL "${here}/odd:misses.txt")
  message(SEND_ERROR "${link} leads to \"${linked}\", not to ${here}/odd:misses.txt")
endif()
