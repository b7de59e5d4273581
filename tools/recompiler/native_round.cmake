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

# hv_check_native_setting(<variable> DIRECTORY|FILE|FILES|FRAMES [IN <dir>])
# Stops the configuration, naming the variable and its value, unless the
# value is an existing directory, an existing file (with IN, a file of that
# name in <dir>), a list of existing files (FILES, the elements apart by
# ';'), or a whole number of frames from 1 to 10,000,000 (FRAMES). A ';'
# in a path or a name would split it into a list of two, so it is refused.
function(hv_check_native_setting variable kind)
  cmake_parse_arguments(arg "" "IN" "" ${ARGN})
  set(value "${${variable}}")
  set(problem)
  if(kind STREQUAL "FRAMES")
    string(REGEX REPLACE "^0+([0-9])" "\\1" digits "${value}")
    string(LENGTH "${digits}" length)
    if(NOT digits MATCHES "^[0-9]+$" OR length GREATER 8 OR digits LESS 1 OR digits GREATER 10000000)
      set(problem "the round's length must be a whole number of frames from 1 to 10000000")
    endif()
  elseif(kind STREQUAL "FILES")
    foreach(file IN LISTS value)
      if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
        set(problem "\"${file}\" is not a file")
        break()
      endif()
    endforeach()
  elseif(value MATCHES ";")
    set(problem "a path may not hold ';'")
  elseif(kind STREQUAL "DIRECTORY")
    if(NOT IS_DIRECTORY "${value}")
      set(problem "not a directory")
    endif()
  elseif(DEFINED arg_IN)
    if(value STREQUAL "" OR NOT EXISTS "${arg_IN}/${value}" OR IS_DIRECTORY "${arg_IN}/${value}")
      set(problem "no file ${arg_IN}/${value}")
    endif()
  elseif(NOT EXISTS "${value}" OR IS_DIRECTORY "${value}")
    set(problem "not a file")
  endif()
  if(problem)
    message(FATAL_ERROR "${variable} is \"${value}\": ${problem}")
  endif()
endfunction()
