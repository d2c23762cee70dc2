# Windows, cross-compiled by scripts/build-windows: the game linked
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

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)
enable_language(RC)

# What src/ adds for Windows to the game GAME: a GUI program (no console
# window), with the C and C++ runtimes linked in and no symbols, as players
# get it, with its icon and version details.
function(fourtones_platform_targets glue game)
  set_target_properties(${game} PROPERTIES WIN32_EXECUTABLE ON)
  target_link_options(${game} PRIVATE -static -s)

  # The icon is the Linux one, drawn at the sizes Windows asks for; the
  # resource script names it where the library looks for the window's icon.
  set(_svg ${PROJECT_SOURCE_DIR}/packaging/fourtones.svg)
  set(FOURTONES_ICON ${CMAKE_CURRENT_BINARY_DIR}/fourtones.ico)
  set(_pngs)
  foreach(_size 16 24 32 48 64 256)
    set(_png ${CMAKE_CURRENT_BINARY_DIR}/icon-${_size}.png)
    add_custom_command(OUTPUT ${_png}
      COMMAND ${RSVG_CONVERT} -w ${_size} -h ${_size} -o ${_png} ${_svg}
      DEPENDS ${_svg} VERBATIM)
    list(APPEND _pngs ${_png})
  endforeach()
  add_custom_command(OUTPUT ${FOURTONES_ICON}
    COMMAND ${ICOTOOL} -c -o ${FOURTONES_ICON} ${_pngs}
    DEPENDS ${_pngs} VERBATIM)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/fourtones.rc.in ${CMAKE_CURRENT_BINARY_DIR}/fourtones.rc @ONLY)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/fourtones.rc PROPERTIES OBJECT_DEPENDS ${FOURTONES_ICON})
  target_sources(${game} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/fourtones.rc ${FOURTONES_ICON})
endfunction()

add_subdirectory(src)
add_subdirectory(packaging/windows)
