# Disassembles generated routine objects with the host objdump and fails
# when any holds an indirect jump (a jump table of a switch, for one): a
# routine's control flow is compares and direct branches only.
# cmake -DOBJDUMP=... -DOBJECTS=a.o|b.o|... -P no_indirect_jumps.cmake
string(REPLACE "|" ";" objects "${OBJECTS}")
set(found "")
set(count 0)
foreach(object ${objects})
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${object}
    RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${object}:\n${errors}")
  endif()
  math(EXPR count "${count} + 1")
  string(REGEX MATCHALL "[^\n]*jmp[ \t]+\\*[^\n]*" jumps "${listing}")
  foreach(jump ${jumps})
    string(APPEND found "${object}: ${jump}\n")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "indirect jumps in generated code:\n${found}")
endif()
message(STATUS "${count} generated objects, no indirect jump")
