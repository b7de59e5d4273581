# The unit count stands once, in unit_writer.h; the build reads it there.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/unit_writer.h hv_unit_writer_lines REGEX "kRoutineUnits = ")
string(REGEX MATCH "kRoutineUnits = ([0-9]+)" hv_found "${hv_unit_writer_lines}")
set(HV_ROUTINE_UNITS ${CMAKE_MATCH_1})
if(NOT HV_ROUTINE_UNITS MATCHES "^[0-9]+$")
  message(FATAL_ERROR "no kRoutineUnits in tools/recompiler/unit_writer.h")
endif()

# hv_generated_files(<var> <dir>): the files halvorn-recompile writes into
# <dir> besides its mark: routines.h, entry_table.cpp and the routine units.
function(hv_generated_files var dir)
  set(files ${dir}/routines.h ${dir}/entry_table.cpp)
  foreach(i RANGE 1 ${HV_ROUTINE_UNITS})
    string(LENGTH "${i}" digits)
    if(digits LESS 2)
      set(i 0${i})
    endif()
    list(APPEND files ${dir}/routines_${i}.cpp)
  endforeach()
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# hv_dependency_path(<var> <target> <name> <path>): <path>, or, when it holds
# a character that a rule cannot name as a dependency under both
# generators, a symbolic link to it that the build makes in its own tree,
# <build>/generated/<target>.inputs/<name>. CMake writes a ':' to make
# unescaped (make then reads it as the rule's separator) and passes '$',
# '#', quotes and the shell's other signs to ninja, which ends a name at
# them; make and ninja read a file's time through the link.
function(hv_dependency_path var target name path)
  if(path MATCHES "[^]A-Za-z0-9 /._()[{}%=@~!+,-]")
    set(links ${CMAKE_BINARY_DIR}/generated/${target}.inputs)
    file(MAKE_DIRECTORY ${links})
    file(CREATE_LINK ${path} ${links}/${name} SYMBOLIC)
    message(STATUS "${target} reads ${path} through ${links}/${name}")
    set(path ${links}/${name})
  endif()
  set(${var} ${path} PARENT_SCOPE)
endfunction()

# hv_native_program(<target> GAME <name> [ROMS <dir>] [BIOS_PATH <dir>] [BIOS <file>] [MISSES <files...>]
#                   [DEPENDS <...>])
# Builds a program from routines that halvorn-recompile generates at build
# time into the build tree (never the source tree). Without ROMS the
# program gets the empty entry table and interprets everything. MISSES
# names miss lists whose addresses (merged) become roots. The generation
# re-runs when a ROM file, the system ROM, a miss list or the recompiler
# changes (the recompiler names the files it read in a depfile against the
# rule's stamp); it rewrites only the files whose text changed,
# so only those are compiled again.
# <target>_routines is an object library of the routine units; the target's
# property HV_MAIN_SOURCE names the generated main unit, for a test that
# links the same routines under a main of its own, and HV_GENERATED_SOURCES
# every generated file, for a rule that depends on the generated text
# rather than on the program (which the runtime's own changes relink).
function(hv_native_program target)
  cmake_parse_arguments(arg "" "GAME;ROMS;BIOS_PATH;BIOS" "MISSES;DEPENDS" ${ARGN})
  set(out ${CMAKE_BINARY_DIR}/generated/${target})
  hv_generated_files(files ${out})
  set(units ${files})
  list(REMOVE_ITEM units ${out}/routines.h ${out}/entry_table.cpp)
  # The rule's output is a stamp beside the directory, not the tool's mark
  # inside it: CMake deletes a rule's output when its command changes (a miss
  # list added), and the tool refuses a directory that lost its mark.
  set(stamp ${out}.stamp)
  if(arg_ROMS)
    hv_dependency_path(roms ${target} roms ${arg_ROMS})
    set(command --game ${arg_GAME} --rom-path ${roms} --out ${out} --depfile ${out}.d --stamp ${stamp})
    if(arg_BIOS_PATH)
      hv_dependency_path(system ${target} system ${arg_BIOS_PATH})
      list(APPEND command --bios-path ${system})
    endif()
    if(arg_BIOS)
      list(APPEND command --bios ${arg_BIOS})
    endif()
    set(lists)
    set(n 0)
    foreach(list ${arg_MISSES})
      math(EXPR n "${n} + 1")
      hv_dependency_path(named ${target} misses-${n} ${list})
      list(APPEND command --misses ${named})
      list(APPEND lists ${named})
    endforeach()
    add_custom_command(OUTPUT ${stamp} BYPRODUCTS ${files}
      COMMAND halvorn-recompile ${command}
      DEPENDS halvorn-recompile ${lists} ${arg_DEPENDS}
      DEPFILE ${out}.d
      COMMENT "recompiling ${arg_GAME} for ${target}" VERBATIM)
  else()
    add_custom_command(OUTPUT ${stamp} BYPRODUCTS ${files}
      COMMAND halvorn-recompile --game ${arg_GAME} --empty --out ${out} --stamp ${stamp}
      DEPENDS halvorn-recompile
      COMMENT "writing the interpreter-only main of ${target}" VERBATIM)
  endif()
  # One target runs the generation; the ones that compile its output wait
  # for it, so the rule never runs twice at once.
  add_custom_target(${target}_generate DEPENDS ${stamp})
  add_library(${target}_routines OBJECT ${units} ${out}/routines.h)
  target_link_libraries(${target}_routines PRIVATE hv_runtime)
  # A routine's entry check is compares and branches, never a jump table.
  target_compile_options(${target}_routines PRIVATE -fno-jump-tables)
  add_dependencies(${target}_routines ${target}_generate)
  add_executable(${target} ${out}/entry_table.cpp)
  target_link_libraries(${target} PRIVATE ${target}_routines hv_runtime)
  add_dependencies(${target} ${target}_generate)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
    HV_MAIN_SOURCE ${out}/entry_table.cpp HV_GENERATED_SOURCES "${files}")
endfunction()
