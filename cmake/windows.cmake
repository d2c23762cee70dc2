# The Windows build, cross-compiled by scripts/build-windows: the game linked
# statically against the library's Windows build in FOURTONES_ALLEGRO_PREFIX,
# and the zip a player unpacks. The assets are the files a native build's
# mkassets wrote into FOURTONES_ASSETS_DIR: they are the same on every platform.
include(cmake/prebuilt.cmake)
# The library's static archive and the system libraries its Windows drivers call.
fourtones_prebuilt_allegro(build-windows
  ddraw dxguid dinput dsound winmm gdi32 ole32 user32 kernel32 comdlg32)
target_compile_definitions(PkgConfig::ALLEGRO INTERFACE ALLEGRO_STATICLINK)

# The same source gives the same exe: no link time in its header (the PE
# timestamp is 0), and no build folder in what the compiler writes.
add_link_options(-Wl,--no-insert-timestamp)
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)

set(FOURTONES_RUN_DIR ${CMAKE_BINARY_DIR})
add_subdirectory(src)
add_subdirectory(packaging/windows)
