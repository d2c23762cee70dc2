# The files tools/mkassets writes, relative to the game folder:
# images/<name>.pcx and sounds/<name>.wav. The native build makes them; the
# install rules and the Windows zip take the same files.
set(FOURTONES_IMAGE_NAMES instructions red redh green greenh blue blueh yellow yellowh)
set(FOURTONES_SOUND_NAMES one two three four)
set(FOURTONES_ASSET_FILES)
foreach(_name IN LISTS FOURTONES_IMAGE_NAMES)
  list(APPEND FOURTONES_ASSET_FILES images/${_name}.pcx)
endforeach()
foreach(_name IN LISTS FOURTONES_SOUND_NAMES)
  list(APPEND FOURTONES_ASSET_FILES sounds/${_name}.wav)
endforeach()
