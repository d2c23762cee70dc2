# The web build, by scripts/build-web: the game linked against the library's
# web port (ports/web) installed in FOURTONES_ALLEGRO_PREFIX, and the zip a
# player serves or uploads. The assets are the files a native build's
# mkassets wrote into FOURTONES_ASSETS_DIR: they are the same on every platform.
set(FOURTONES_ALLEGRO_PREFIX "" CACHE PATH "Where the library's static web build is installed")
set(FOURTONES_ASSETS_DIR "" CACHE PATH "A native build folder holding the generated images/ and sounds/")
foreach(_dir FOURTONES_ALLEGRO_PREFIX FOURTONES_ASSETS_DIR)
  if(NOT IS_DIRECTORY "${${_dir}}")
    message(FATAL_ERROR "${_dir} must name a folder (scripts/build-web sets it)")
  endif()
endforeach()

# The name the rest of the build links the library by: the static archive,
# the port's page side, and what the port needs of the link: Asyncify for
# its waits (the frame wait is the port's own), exit() reaching the page.
add_library(PkgConfig::ALLEGRO INTERFACE IMPORTED)
target_include_directories(PkgConfig::ALLEGRO INTERFACE ${FOURTONES_ALLEGRO_PREFIX}/include)
target_link_libraries(PkgConfig::ALLEGRO INTERFACE ${FOURTONES_ALLEGRO_PREFIX}/lib/liballeg.a)
target_link_options(PkgConfig::ALLEGRO INTERFACE
  "SHELL:--js-library ${FOURTONES_ALLEGRO_PREFIX}/lib/library_allegro_web.js"
  -sASYNCIFY "-sASYNCIFY_IMPORTS=['_web_js_wait_frame']"
  -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1 -sENVIRONMENT=web
  "-sEXPORTED_RUNTIME_METHODS=['FS','addRunDependency','removeRunDependency']"
  -Wl,-u,main --closure=0)

set(FOURTONES_RUN_DIR ${CMAKE_BINARY_DIR})
add_subdirectory(src)
add_subdirectory(packaging/web)
