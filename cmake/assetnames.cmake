# The game's files and texts, read from data/gamefiles.txt (see there):
# FOURTONES_ASSET_FILES, the files tools/mkassets writes relative to the game
# folder, images then sounds, which the native build makes and the install
# rules and the zips take; FOURTONES_SCORE_TEXT, the score line's format,
# by which the web page reads the score from the game's words; and, with
# fourtones_gamefiles_header(), the header that gives the game and the asset
# maker the same names.
set(_list ${PROJECT_SOURCE_DIR}/data/gamefiles.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_list})
file(STRINGS ${_list} _lines REGEX "^[a-z]")
set(FOURTONES_ASSET_FILES)
set(_sounds)
set(_header_files)
set(_header_texts)
foreach(_line IN LISTS _lines)
  if(NOT _line MATCHES "^(image|sound|text)[ \t]+([a-z]+)[ \t]+(.+)$")
    message(FATAL_ERROR "data/gamefiles.txt: can't read the line \"${_line}\": "
                        "it must be image, sound or text, a lower-case name, then a value")
  endif()
  set(_kind ${CMAKE_MATCH_1})
  set(_name ${CMAKE_MATCH_2})
  set(_value "${CMAKE_MATCH_3}")
  string(REPLACE "\\" "\\\\" _quoted "${_value}")
  string(REPLACE "\"" "\\\"" _quoted "${_quoted}")
  if(_kind STREQUAL "text")
    string(APPEND _header_texts "constexpr char ${_name}[] = \"${_quoted}\";\n")
    if(_name STREQUAL "score")
      set(FOURTONES_SCORE_TEXT "${_value}")
    endif()
  else()
    string(APPEND _header_files "constexpr char ${_name}[] = \"${_quoted}\";\n")
    if(_kind STREQUAL "image")
      list(APPEND FOURTONES_ASSET_FILES ${_value})
    else()
      list(APPEND _sounds ${_value})
    endif()
  endif()
endforeach()
list(APPEND FOURTONES_ASSET_FILES ${_sounds})

# gamefiles.h in DIR: namespace gamefiles holds each file's path, gametexts
# each text, under the names the list gives them.
function(fourtones_gamefiles_header dir)
  file(CONFIGURE OUTPUT ${dir}/gamefiles.h CONTENT
"// Made by CMake from data/gamefiles.txt: edit that, not this.
#ifndef FOURTONES_GAMEFILES_H
#define FOURTONES_GAMEFILES_H

namespace gamefiles {
${_header_files}} // namespace gamefiles

namespace gametexts {
${_header_texts}} // namespace gametexts

#endif
" @ONLY)
endfunction()
