# What the builds for another platform share (scripts/build-windows,
# scripts/build-web): the library comes prebuilt from FOURTONES_ALLEGRO_PREFIX,
# the assets from a native build's mkassets in FOURTONES_ASSETS_DIR (they are
# the same on every platform), and the zip's time from the source.

# Checks the two folders and names the static archive, with the system
# libraries in ARGN, PkgConfig::ALLEGRO, as the rest of the build links it.
macro(fourtones_prebuilt_allegro script)
  set(FOURTONES_ALLEGRO_PREFIX "" CACHE PATH "Where the library's static build is installed")
  set(FOURTONES_ASSETS_DIR "" CACHE PATH "A native build folder holding the generated images/ and sounds/")
  foreach(_dir FOURTONES_ALLEGRO_PREFIX FOURTONES_ASSETS_DIR)
    if(NOT IS_DIRECTORY "${${_dir}}")
      message(FATAL_ERROR "${_dir} must name a folder (scripts/${script} sets it)")
    endif()
  endforeach()
  add_library(PkgConfig::ALLEGRO INTERFACE IMPORTED)
  target_include_directories(PkgConfig::ALLEGRO INTERFACE ${FOURTONES_ALLEGRO_PREFIX}/include)
  target_link_libraries(PkgConfig::ALLEGRO INTERFACE ${FOURTONES_ALLEGRO_PREFIX}/lib/liballeg.a ${ARGN})

  # The time every entry of the zip carries, from the environment, the last
  # commit or the changelog; the zip is packed again whenever it changes.
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/source-date-epoch
    OUTPUT_VARIABLE FOURTONES_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/source-date-epoch CONTENT "${FOURTONES_SOURCE_DATE_EPOCH}\n")
endmacro()

# The zip a player gets, NAME.zip in FOURTONES_ZIP_DIR (target zip): one
# folder NAME holding images/ and sounds/ and, from FILES, pairs of a file
# and its name in the folder. DEPENDS: what those files are made by.
# FLAT: the folder's contents at the zip's root. PREPARE: a command run on
# the gathered folder (its path appended) before it is packed.
function(fourtones_game_zip name)
  cmake_parse_arguments(_zip "FLAT" "" "FILES;DEPENDS;PREPARE" ${ARGN})
  include(${PROJECT_SOURCE_DIR}/cmake/assetnames.cmake)
  set(_stage ${CMAKE_CURRENT_BINARY_DIR}/stage/${name})
  set(_copies)
  set(_inputs)
  foreach(_f IN LISTS FOURTONES_ASSET_FILES)
    list(APPEND _copies COMMAND ${CMAKE_COMMAND} -E copy ${FOURTONES_ASSETS_DIR}/${_f} ${_stage}/${_f})
    list(APPEND _inputs ${FOURTONES_ASSETS_DIR}/${_f})
  endforeach()
  list(LENGTH _zip_FILES _n)
  math(EXPR _last "${_n} - 1")
  foreach(_i RANGE 0 ${_last} 2)
    math(EXPR _j "${_i} + 1")
    list(GET _zip_FILES ${_i} _from)
    list(GET _zip_FILES ${_j} _to)
    get_filename_component(_dir ${_stage}/${_to} DIRECTORY)
    list(APPEND _copies COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
                        COMMAND ${CMAKE_COMMAND} -E copy ${_from} ${_stage}/${_to})
    if(NOT _from MATCHES "^\\$<")
      list(APPEND _inputs ${_from})
    endif()
  endforeach()

  if(_zip_PREPARE)
    list(APPEND _copies COMMAND ${_zip_PREPARE} ${_stage})
  endif()
  set(_flat)
  if(_zip_FLAT)
    set(_flat --flat)
  endif()

  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/stage)
  set(FOURTONES_ZIP_DIR ${CMAKE_BINARY_DIR} CACHE PATH "Where the zip is written")
  set(_out ${FOURTONES_ZIP_DIR}/${name}.zip)
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_stage}/images ${_stage}/sounds
    ${_copies}
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${FOURTONES_SOURCE_DATE_EPOCH}
            ${PROJECT_SOURCE_DIR}/scripts/mkzip ${_flat} ${_out} ${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/stage
    DEPENDS ${_zip_DEPENDS} ${_inputs} ${CMAKE_BINARY_DIR}/source-date-epoch ${PROJECT_SOURCE_DIR}/scripts/mkzip
    COMMENT "Packing ${name}.zip"
    VERBATIM)
  add_custom_target(zip ALL DEPENDS ${_out})
endfunction()
