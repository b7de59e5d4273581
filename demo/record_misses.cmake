# Runs a first build of halvorn-demo headless over the script that presses
# every control and writes the entry points it had to interpret to a fresh
# miss list. cmake -DPROGRAM=... -DROMS=... -DSCRIPT=... -DFRAMES=... -DOUT=... -P record_misses.cmake
file(REMOVE ${OUT})
execute_process(
  COMMAND ${PROGRAM} --rom-path ${ROMS} --headless --mute --frames ${FRAMES} --input ${SCRIPT} --dump-misses ${OUT}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT EXISTS ${OUT})
  message(FATAL_ERROR "recording the demo's miss list failed (${result}):\n${output}")
endif()
