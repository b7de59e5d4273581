# The miss-list round of a native program's build: runs the first build
# headless and muted over an input script and writes the entry points it
# had to interpret to a fresh miss list. A run that fails (a bad ROM set, a
# crash) stops the build with the program's own messages.
# cmake -DPROGRAM=... -DROMS=... [-DBIOS_PATH=...] [-DBIOS=...] -DSCRIPT=... -DFRAMES=... -DOUT=...
#       -P record_misses.cmake
file(REMOVE ${OUT})
set(system)
if(BIOS_PATH)
  list(APPEND system --bios-path ${BIOS_PATH})
endif()
if(BIOS)
  list(APPEND system --bios ${BIOS})
endif()
execute_process(
  COMMAND ${PROGRAM} --rom-path ${ROMS} ${system} --headless --mute --frames ${FRAMES} --input ${SCRIPT}
          --dump-misses ${OUT}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT EXISTS ${OUT})
  get_filename_component(name ${PROGRAM} NAME)
  message(FATAL_ERROR "the miss-list round of ${name} failed (${result}):\n${output}")
endif()
