# Web browsers, built by scripts/build-web: the game linked against the
# library's web port (ports/web) installed in FOURTONES_ALLEGRO_PREFIX, and
# the zip a player serves or uploads. The assets are the files a native
# build's mkassets wrote into FOURTONES_ASSETS_DIR: they are the same on
# every platform.
include(cmake/prebuilt.cmake)
fourtones_prebuilt_allegro(build-web)
# The port's page side (its sound in a library of its own) goes into every
# program linked against it.
target_link_options(PkgConfig::ALLEGRO INTERFACE
  "SHELL:--js-library ${FOURTONES_ALLEGRO_PREFIX}/lib/library_allegro_web.js"
  "SHELL:--js-library ${FOURTONES_ALLEGRO_PREFIX}/lib/library_allegro_web_audio.js")

# The same source gives the same files, wherever it is built.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)

# What src/ adds for the web to the game GAME's link: Asyncify for the
# port's waits (its two sleeps are its own), exit() reaching the page, and
# the file system the page writes the assets into. The runtime is a factory,
# FourTones(Module), so that the page starts each game it plays with a fresh
# one (page/page.js).
function(fourtones_platform_targets glue game)
  target_link_options(${game} PRIVATE
    -sASYNCIFY "-sASYNCIFY_IMPORTS=['_web_js_sleep','_web_js_wait_frame']"
    -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1 -sENVIRONMENT=web
    -sMODULARIZE=1 -sEXPORT_NAME=FourTones
    "-sEXPORTED_RUNTIME_METHODS=['FS','addRunDependency','removeRunDependency']"
    -Wl,-u,main --closure=0)
  # Asyncify instruments only the functions that are on the stack when the
  # program sleeps: the game's, the library's calls that reach a driver's wait
  # through a pointer, and the port's. Left to itself it instruments every
  # function with an indirect call, which makes the wasm half as large again
  # and the page's first task some 60% longer. A waiting function missing here
  # breaks its wait; the web tests play every path that waits (rounds, R,
  # Escape, a loss). The library's vsync and yield_timeslice are inlined into
  # their callers by the time Asyncify runs, so they are not named (emcc warns
  # of a name that is not there).
  target_link_options(${game} PRIVATE -sASYNCIFY_IGNORE_INDIRECT=1
    "-sASYNCIFY_ONLY=['main','fourtones::*','rest','rest_callback','web_*','_web_*']")
endfunction()

add_subdirectory(src)
add_subdirectory(packaging/web)
