# The SDL front end links SDL2; the crash report walks the stack and looks up
# names and source lines through elfutils' libdw.
find_package(PkgConfig REQUIRED)
pkg_check_modules(HV_SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(HV_LIBDW REQUIRED IMPORTED_TARGET libdw)
target_link_libraries(hv_host PUBLIC PkgConfig::HV_SDL2 PkgConfig::HV_LIBDW)
