// Reading the game's picture and tone files. The library's own PCX and WAV
// readers take a file's header on trust, so each file is read once, whole,
// checked here, and only then handed to the library's decoder. A file that
// can't be used is named on the standard error stream, with what to do.
#ifndef FOURTONES_ASSETS_H
#define FOURTONES_ASSETS_H

#include <allegro.h>

#include <vector>

namespace fourtones {

// A PCX image in the screen's format, its palette written into pal; NULL if
// the file can't be used, after saying why.
BITMAP *loadimage(const char *file, RGB *pal);

// A WAV tone; NULL if the file can't be used, after saying why.
SAMPLE *loadtone(const char *file);

// What would make the library misread these bytes as a PCX image or a WAV
// file, in words for the player; NULL when they are fit to decode.
const char *pcxproblem(const std::vector<unsigned char> &bytes);
const char *wavproblem(const std::vector<unsigned char> &bytes);

} // namespace fourtones

#endif
