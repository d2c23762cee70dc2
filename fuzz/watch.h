// What the two fuzz targets share: the library started without hardware,
// a watch on the memory allocated while a file is decoded, and the way a
// finding stops the run so that libFuzzer keeps the input that caused it.
#ifndef FOURTONES_FUZZ_WATCH_H
#define FOURTONES_FUZZ_WATCH_H

#include <cstddef>

namespace fuzzwatch {

// Start the library with no display or sound, pictures loaded at the
// screen depth FOURTONES_FUZZ_DEPTH gives (8, 15, 16, 24 or 32), or at 32
// bits, as the game loads them on a true-colour desktop.
void startlibrary();

// That depth.
int depth();

// Count the bytes allocated from now on; how many, all told, since then.
void start();
size_t allocated();

// Say what is wrong on standard error and abort, which libFuzzer reports as
// a crash and keeps the input for.
[[noreturn]] void finding(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace fuzzwatch

#endif
