# The files tools/mkassets writes: images/<name>.pcx and sounds/<name>.wav.
# The native build makes them; the Windows build packs the same files.
set(FOURTONES_IMAGE_NAMES instructions red redh green greenh blue blueh yellow yellowh)
set(FOURTONES_SOUND_NAMES one two three four)
