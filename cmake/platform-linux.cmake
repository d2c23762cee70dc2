# Linux, the native build: the game against Debian's liballegro4.4, X11 and
# ALSA, with its tools, tests, benchmark and install rules (or, with
# FOURTONES_FUZZ, only the asset readers' fuzz targets).
find_package(PkgConfig REQUIRED)
pkg_check_modules(ALLEGRO REQUIRED IMPORTED_TARGET allegro)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
# The library's sound drivers go through ALSA, whose messages the game silences.
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
# The window's icon is made by the game through the library's X11 and XPM.
pkg_check_modules(XICON REQUIRED IMPORTED_TARGET x11 xpm)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(PNGTOPAM pngtopam REQUIRED)
find_program(PPMTOXPM ppmtoxpm REQUIRED)

# What src/ adds for Linux to the platform glue GLUE and the game GAME.
function(fourtones_platform_targets glue game)
  # The game's own sound driver, on the library's mixer.
  target_sources(${glue} PRIVATE ${PROJECT_SOURCE_DIR}/src/platform_linux_sound.c)
  find_package(Threads REQUIRED)
  target_link_libraries(${glue} PRIVATE PkgConfig::ALSA Threads::Threads)

  # The X11 window's icon: the desktop icon drawn at 48 px, as the XPM the
  # library takes, its mask where the picture is at least half opaque.
  set(_icon ${CMAKE_CURRENT_BINARY_DIR}/fourtones_icon)
  add_custom_command(OUTPUT ${_icon}.xpm
    COMMAND ${RSVG_CONVERT} -w 48 -h 48 -o ${_icon}.png ${PROJECT_SOURCE_DIR}/packaging/fourtones.svg
    COMMAND ${PNGTOPAM} -quiet ${_icon}.png > ${_icon}.ppm
    COMMAND ${PNGTOPAM} -quiet -alpha ${_icon}.png > ${_icon}.pgm
    COMMAND ${PPMTOXPM} -name fourtones_icon -alphamask=${_icon}.pgm ${_icon}.ppm > ${_icon}.xpm 2> /dev/null
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/fourtones.svg)
  target_sources(${glue} PRIVATE ${PROJECT_SOURCE_DIR}/src/xicon.c ${_icon}.xpm)
  target_link_libraries(${glue} PRIVATE PkgConfig::XICON)
  target_include_directories(${glue} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})

  # The usual Debian hardening for an installed program.
  target_compile_definitions(${game} PRIVATE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  target_link_options(${game} PRIVATE -Wl,-z,relro,-z,now)
endfunction()

# scripts/fuzz builds, with clang, only the asset readers, the asset
# generator (for the seed corpus) and the fuzz targets of fuzz/.
option(FOURTONES_FUZZ "Build the fuzz targets of the asset readers (clang)" OFF)
if(FOURTONES_FUZZ)
  enable_testing()
  include(cmake/python.cmake)
  add_subdirectory(src)
  add_subdirectory(tools)
  add_subdirectory(fuzz)
  return()
endif()

include(CTest)

# The tests and the benchmark build the Windows and web zips under this
# build folder (scripts/build-windows, scripts/build-web), fetching the
# library's tarball once into a cache both share, and install the web
# tests' npm tools there (scripts/web-tools).
set(FOURTONES_WINDOWS_OUT ${CMAKE_BINARY_DIR}/windows)
set(FOURTONES_WEB_OUT ${CMAKE_BINARY_DIR}/web)
set(FOURTONES_WINDOWS_ZIP ${FOURTONES_WINDOWS_OUT}/fourtones-${PROJECT_VERSION}-win64.zip)
set(FOURTONES_WEB_ZIP ${FOURTONES_WEB_OUT}/fourtones-${PROJECT_VERSION}-web.zip)
set(FOURTONES_ALLEGRO_CACHE ${CMAKE_BINARY_DIR}/allegro-cache)
set(FOURTONES_NODE_TOOLS ${CMAKE_BINARY_DIR}/node)

include(cmake/python.cmake)
add_subdirectory(src)
add_subdirectory(tools)
add_subdirectory(harness)
add_subdirectory(bench)
if(BUILD_TESTING)
  add_subdirectory(tests)
  add_subdirectory(ports/web/tests)
endif()
add_subdirectory(packaging)
