// What differs between the desktop platforms the game runs on, Linux (and
// other POSIX systems) and Windows: where the player learns of a bad asset,
// and how the program ends. platform_posix.cpp and platform_win.cpp hold the
// two sides; everything else is the same code on both.
#ifndef FOURTONES_PLATFORM_H
#define FOURTONES_PLATFORM_H

namespace fourtones {

// Keep an asset that could not be used, and why, for the player; the
// standard error line about it is written by the caller on every platform.
void noteasset(const char *file, const char *problem);

// Once start-up has tried every asset: tell the player of those noted, if
// any. A no-op where the standard error lines reach the player.
void shownotedassets();

// The status main returns; on Windows the process ends in here instead.
int leave(int status);

} // namespace fourtones

#endif
