# hv_native_program(<target> GAME <name> [ROMS <dir>] [BIOS_PATH <dir>] [BIOS <file>] [MISSES <file>]
#                   [DEPENDS <...>])
# Builds a program from routines that halvorn-recompile generates at build
# time into the build tree (never the source tree). Without ROMS the
# program gets the empty entry table and interprets everything. The
# generation re-runs when the ROM files, the miss list or the recompiler
# change (the recompiler names the files it read in a depfile).
# <target>_routines is an object library of the 16 routine units; the
# target's property HV_MAIN_SOURCE names the generated main unit, for a
# test that links the same routines under a main of its own.
function(hv_native_program target)
  cmake_parse_arguments(arg "" "GAME;ROMS;BIOS_PATH;BIOS;MISSES" "DEPENDS" ${ARGN})
  set(out ${CMAKE_BINARY_DIR}/generated/${target})
  set(units)
  foreach(i 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16)
    list(APPEND units ${out}/routines_${i}.cpp)
  endforeach()
  set(files ${out}/routines.h ${out}/entry_table.cpp ${units})
  if(arg_ROMS)
    set(command --game ${arg_GAME} --rom-path ${arg_ROMS} --out ${out} --depfile ${out}.d)
    if(arg_BIOS_PATH)
      list(APPEND command --bios-path ${arg_BIOS_PATH})
    endif()
    if(arg_BIOS)
      list(APPEND command --bios ${arg_BIOS})
    endif()
    if(arg_MISSES)
      list(APPEND command --misses ${arg_MISSES})
    endif()
    add_custom_command(OUTPUT ${files}
      COMMAND halvorn-recompile ${command}
      DEPENDS halvorn-recompile ${arg_MISSES} ${arg_DEPENDS}
      DEPFILE ${out}.d
      COMMENT "recompiling ${arg_GAME} for ${target}" VERBATIM)
  else()
    add_custom_command(OUTPUT ${files}
      COMMAND halvorn-recompile --game ${arg_GAME} --empty --out ${out}
      DEPENDS halvorn-recompile
      COMMENT "writing the interpreter-only main of ${target}" VERBATIM)
  endif()
  # One target runs the generation; the ones that compile its output wait
  # for it, so the rule never runs twice at once.
  add_custom_target(${target}_generate DEPENDS ${files})
  add_library(${target}_routines OBJECT ${units} ${out}/routines.h)
  target_link_libraries(${target}_routines PRIVATE hv_runtime)
  # A routine's entry check is compares and branches, never a jump table.
  target_compile_options(${target}_routines PRIVATE -fno-jump-tables)
  add_dependencies(${target}_routines ${target}_generate)
  add_executable(${target} ${out}/entry_table.cpp)
  target_link_libraries(${target} PRIVATE ${target}_routines hv_runtime)
  add_dependencies(${target} ${target}_generate)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    HV_MAIN_SOURCE ${out}/entry_table.cpp)
endfunction()
