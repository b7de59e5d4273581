# Prints the directory cmake was started in, and a newline, to the error
# stream. A configuration has no variable for it; in script mode
# CMAKE_CURRENT_SOURCE_DIR is that directory as CMake takes it when it
# makes an untyped PATH or FILEPATH given with -D absolute (the shell's PWD
# when that names the working directory, so through the same links, which
# pwd(1) would resolve). hv_check_native_setting runs it as a child of the
# configuration, which has cmake's working directory.
# cmake -P start_directory.cmake
message("${CMAKE_CURRENT_SOURCE_DIR}")
