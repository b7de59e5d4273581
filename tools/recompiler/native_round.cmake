# hv_native_round(<target> GAME <name> ROMS <dir> [BIOS_PATH <dir>] [BIOS <file>]
#                 [MISSES <file>...] [ROUND ON|OFF] SCRIPT <file> FRAMES <n> [DEPENDS <...>])
# A native program built in two generations, as the build makes them for
# the demo and for fenrik: <target>-first is generated from what the
# recompiler finds by itself and the MISSES lists; the build runs it
# headless and muted with --dump-misses over SCRIPT for FRAMES frames
# (tools/recompiler/record_misses.cmake) into the round's own list,
# <build>/<target>-round.txt, and generates <target> from MISSES and that
# list; the target's property HV_ROUND_LIST names that list. The round re-runs whenever the first program's generated text, the
# script or the ROM files change, not when a change of the runtime alone
# relinks the program (it is named in the command only, which orders the
# rule after it without making the list depend on its timestamp). With ROUND OFF there is no first program and no round:
# <target> is generated from MISSES alone.
function(hv_native_round target)
  cmake_parse_arguments(arg "" "GAME;ROMS;BIOS_PATH;BIOS;ROUND;SCRIPT;FRAMES" "MISSES;DEPENDS" ${ARGN})
  set(system)
  if(arg_BIOS_PATH)
    list(APPEND system BIOS_PATH ${arg_BIOS_PATH})
  endif()
  if(arg_BIOS)
    list(APPEND system BIOS ${arg_BIOS})
  endif()
  if(DEFINED arg_ROUND AND NOT arg_ROUND)
    hv_native_program(${target} GAME ${arg_GAME} ROMS ${arg_ROMS} ${system} MISSES ${arg_MISSES}
      DEPENDS ${arg_DEPENDS})
    return()
  endif()
  hv_native_program(${target}-first GAME ${arg_GAME} ROMS ${arg_ROMS} ${system} MISSES ${arg_MISSES}
    DEPENDS ${arg_DEPENDS})
  get_target_property(first_generated ${target}-first HV_GENERATED_SOURCES)
  set(list ${CMAKE_BINARY_DIR}/${target}-round.txt)
  set(recorder ${PROJECT_SOURCE_DIR}/tools/recompiler/record_misses.cmake)
  hv_dependency_path(script ${target} script ${arg_SCRIPT})
  add_custom_command(OUTPUT ${list}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}-first> -DROMS=${arg_ROMS}
            -DBIOS_PATH=${arg_BIOS_PATH} -DBIOS=${arg_BIOS} -DSCRIPT=${arg_SCRIPT} -DFRAMES=${arg_FRAMES}
            -DOUT=${list} -P ${recorder}
    DEPENDS ${first_generated} ${script} ${recorder} ${arg_DEPENDS}
    COMMENT "the miss-list round of ${target}: ${arg_FRAMES} frames of ${target}-first" VERBATIM)
  hv_native_program(${target} GAME ${arg_GAME} ROMS ${arg_ROMS} ${system} MISSES ${arg_MISSES} ${list}
    DEPENDS ${arg_DEPENDS})
  set_target_properties(${target} PROPERTIES HV_ROUND_LIST ${list})
endfunction()

# hv_failed_test(<var> <path> <letter> <problem> [<letter> <problem>...]):
# the <problem> of the first test(1) -<letter> that <path> fails, or
# nothing when it passes them all.
function(hv_failed_test var path)
  set(problem)
  set(rest ${ARGN})
  while(rest)
    list(POP_FRONT rest letter text)
    execute_process(COMMAND test -${letter} "${path}" RESULT_VARIABLE passed)
    if(NOT passed EQUAL 0)
      set(problem "${text}")
      break()
    endif()
  endwhile()
  set(${var} "${problem}" PARENT_SCOPE)
endfunction()

# hv_file_problem(<var> <path>): what keeps the build from reading <path>
# as a file, or nothing: "not a file" (none there, or a directory), "not a
# regular file" (a device such as /dev/null, a FIFO, a socket: the
# recompiler refuses such a miss list, and reading a FIFO would wait for a
# writer) or "not readable". CMake has no test of a file's kind, and its
# EXISTS is false for a file there that the user may not read, so on a
# Unix host test(1) tells them apart, following links as the build's open
# does; the file is never opened here.
function(hv_file_problem var path)
  set(problem)
  if(IS_DIRECTORY "${path}")
    set(problem "not a file")
  elseif(CMAKE_HOST_UNIX)
    hv_failed_test(problem "${path}" e "not a file" f "not a regular file" r "not readable")
  elseif(NOT EXISTS "${path}")
    set(problem "not a file")
  endif()
  set(${var} "${problem}" PARENT_SCOPE)
endfunction()

# hv_start_directory(<var> <variable>): the directory cmake was started in,
# which tools/recompiler/start_directory.cmake tells; run once a
# configuration and kept. The configuration stops, naming <variable> (the
# setting that needs it), when it cannot be told.
function(hv_start_directory var variable)
  get_property(start GLOBAL PROPERTY HV_START_DIRECTORY)
  if("${start}" STREQUAL "")
    execute_process(COMMAND ${CMAKE_COMMAND} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/start_directory.cmake
      RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE start)
    string(REGEX REPLACE "\n$" "" start "${start}")
    if(NOT result EQUAL 0 OR NOT IS_ABSOLUTE "${start}")
      message(FATAL_ERROR "${variable} is \"${${variable}}\": cannot tell the directory cmake was started in, "
        "which a relative path is read from (${result}): ${start}")
    endif()
    set_property(GLOBAL PROPERTY HV_START_DIRECTORY "${start}")
  endif()
  set(${var} "${start}" PARENT_SCOPE)
endfunction()

# hv_check_native_setting(<variable> DIRECTORY|FILE|FILES|FRAMES [IN <dir>])
# Stops the configuration, naming the variable and its value, unless the
# value is a directory the build can read (with its files), a regular file
# it can read (with IN, an existing file of that name in <dir>), a list of
# such files (FILES, the elements apart by ';'), or a whole number of
# frames from 1 to 10,000,000 (FRAMES). A ';' in a path or a name would
# split it into a list of two, so it is refused.
# A relative path (DIRECTORY, FILE without IN, each element of FILES) is
# made absolute from the directory cmake was started in, whatever the
# variable's type, as CMake itself makes an untyped PATH or FILEPATH given
# with -D (empty elements of a list dropped, as there): the build's rules
# run in the build tree and would read it from there. The absolute value
# replaces the variable's in the caller's scope and in the cache (its type
# and help kept), so that the configurations that follow, such as the one
# a build starts in the build tree, read the same path; the message names
# it. hv_start_directory tells that directory, asked only for a relative
# path.
function(hv_check_native_setting variable kind)
  cmake_parse_arguments(arg "" "IN" "" ${ARGN})
  set(value "${${variable}}")
  if(kind STREQUAL "FILES" OR (kind MATCHES "^(DIRECTORY|FILE)$" AND NOT DEFINED arg_IN AND NOT value MATCHES ";"))
    set(absolute)
    set(separator)
    foreach(path IN LISTS value)
      if(path STREQUAL "")
        continue()
      endif()
      if(NOT IS_ABSOLUTE "${path}")
        hv_start_directory(start ${variable})
        cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY "${start}" NORMALIZE)
      endif()
      string(APPEND absolute "${separator}${path}")
      set(separator ";")
    endforeach()
    if(NOT absolute STREQUAL value)
      if(DEFINED CACHE{${variable}} AND "$CACHE{${variable}}" STREQUAL value)
        set_property(CACHE ${variable} PROPERTY VALUE "${absolute}")
      endif()
      set(${variable} "${absolute}" PARENT_SCOPE)
      set(value "${absolute}")
    endif()
  endif()
  set(problem)
  if(kind STREQUAL "FRAMES")
    string(REGEX REPLACE "^0+([0-9])" "\\1" digits "${value}")
    string(LENGTH "${digits}" length)
    if(NOT digits MATCHES "^[0-9]+$" OR length GREATER 8 OR digits LESS 1 OR digits GREATER 10000000)
      set(problem "the round's length must be a whole number of frames from 1 to 10000000")
    endif()
  elseif(kind STREQUAL "FILES")
    foreach(file IN LISTS value)
      hv_file_problem(file_problem "${file}")
      if(file_problem)
        set(problem "\"${file}\" is ${file_problem}")
        break()
      endif()
    endforeach()
  elseif(value MATCHES ";")
    set(problem "a path may not hold ';'")
  elseif(kind STREQUAL "DIRECTORY")
    if(NOT IS_DIRECTORY "${value}")
      set(problem "not a directory")
    elseif(CMAKE_HOST_UNIX)
      # Its files are listed and opened: it must be readable and searchable.
      hv_failed_test(problem "${value}" r "not readable" x "not readable")
    endif()
  elseif(DEFINED arg_IN)
    if(value STREQUAL "" OR NOT EXISTS "${arg_IN}/${value}" OR IS_DIRECTORY "${arg_IN}/${value}")
      set(problem "no file ${arg_IN}/${value}")
    endif()
  else()
    hv_file_problem(problem "${value}")
  endif()
  if(problem)
    message(FATAL_ERROR "${variable} is \"${value}\": ${problem}")
  endif()
endfunction()
