# The Windows build, cross-compiled by scripts/build-windows: the game linked
# statically against the library's Windows build in FOURTONES_ALLEGRO_PREFIX,
# and the zip a player unpacks. The assets are the files a native build's
# mkassets wrote into FOURTONES_ASSETS_DIR: they are the same on every platform.
set(FOURTONES_ALLEGRO_PREFIX "" CACHE PATH "Where the library's static Windows build is installed")
set(FOURTONES_ASSETS_DIR "" CACHE PATH "A native build folder holding the generated images/ and sounds/")
foreach(_dir FOURTONES_ALLEGRO_PREFIX FOURTONES_ASSETS_DIR)
  if(NOT IS_DIRECTORY "${${_dir}}")
    message(FATAL_ERROR "${_dir} must name a folder (scripts/build-windows sets it)")
  endif()
endforeach()

# The name the rest of the build links the library by; here it is the static
# archive and the system libraries its Windows drivers call.
add_library(PkgConfig::ALLEGRO INTERFACE IMPORTED)
target_include_directories(PkgConfig::ALLEGRO INTERFACE ${FOURTONES_ALLEGRO_PREFIX}/include)
target_compile_definitions(PkgConfig::ALLEGRO INTERFACE ALLEGRO_STATICLINK)
target_link_libraries(PkgConfig::ALLEGRO INTERFACE ${FOURTONES_ALLEGRO_PREFIX}/lib/liballeg.a
  ddraw dxguid dinput dsound winmm gdi32 ole32 user32 kernel32 comdlg32)

# The same source gives the same exe: no link time in its header (the PE
# timestamp is 0), and no build folder in what the compiler writes.
add_link_options(-Wl,--no-insert-timestamp)
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)

# The time every entry of the zip carries, from the environment, the last
# commit or the changelog; the zip is packed again whenever it changes.
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/source-date-epoch
  OUTPUT_VARIABLE FOURTONES_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/source-date-epoch CONTENT "${FOURTONES_SOURCE_DATE_EPOCH}\n")

set(FOURTONES_RUN_DIR ${CMAKE_BINARY_DIR})
add_subdirectory(src)
add_subdirectory(packaging/windows)
