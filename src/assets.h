// Reading the game's picture and tone files. The library's own PCX and WAV
// readers take a file's header on trust, so each file is read once, whole,
// checked here, and only then handed to the library's decoder. The files
// that can't be used are told to the player together, with what to do.
#ifndef FOURTONES_ASSETS_H
#define FOURTONES_ASSETS_H

#include <allegro.h>

#include <cstddef>
#include <vector>

namespace fourtones {

// A PCX image in the screen's format, its palette written into pal; NULL if
// the file can't be used, which is noted with why.
BITMAP *loadimage(const char *file, RGB *pal);

// A WAV tone; NULL if the file can't be used, which is noted with why.
SAMPLE *loadtone(const char *file);

// Once start-up has tried every file: tell the player, in one message, of
// those noted since, where they were looked for and what to do.
void shownotedassets();

// How the library's decoder read the bytes it was given: whether they passed
// the check and went to it, and where its first read that wanted more bytes
// than were left began, or none.
struct decoderead {
    static const size_t none = (size_t)-1;
    bool checked;
    size_t ranout;
};

// The check of a file's bytes and then, where they pass, the library's
// decoder over them: what loadimage and loadtone do once the file is read.
// NULL with *why saying what is wrong (in words for the player) if they
// can't be used; read, when given, tells how the decoder read them.
BITMAP *imagefrombytes(const std::vector<unsigned char> &bytes, RGB *pal, const char **why,
                       decoderead *read = NULL);
SAMPLE *tonefrombytes(const std::vector<unsigned char> &bytes, const char **why, decoderead *read = NULL);

// What would make the library misread these bytes as a PCX image or a WAV
// file, in words for the player; NULL when they are fit to decode.
const char *pcxproblem(const std::vector<unsigned char> &bytes);
const char *wavproblem(const std::vector<unsigned char> &bytes);

} // namespace fourtones

#endif
