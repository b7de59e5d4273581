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
  add_custom_command(OUTPUT ${list}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}-first> -DROMS=${arg_ROMS}
            -DBIOS_PATH=${arg_BIOS_PATH} -DBIOS=${arg_BIOS} -DSCRIPT=${arg_SCRIPT} -DFRAMES=${arg_FRAMES}
            -DOUT=${list} -P ${recorder}
    DEPENDS ${first_generated} ${arg_SCRIPT} ${recorder} ${arg_DEPENDS}
    COMMENT "the miss-list round of ${target}: ${arg_FRAMES} frames of ${target}-first" VERBATIM)
  hv_native_program(${target} GAME ${arg_GAME} ROMS ${arg_ROMS} ${system} MISSES ${arg_MISSES} ${list}
    DEPENDS ${arg_DEPENDS})
  set_target_properties(${target} PROPERTIES HV_ROUND_LIST ${list})
endfunction()
