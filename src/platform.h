// What differs between the platforms the game runs on, Linux (and other
// POSIX desktops), Windows and web browsers: where the player learns of a
// bad asset, and how the program ends. platform_posix.cpp, platform_win.cpp
// and platform_web.cpp hold the three sides; everything else is the same
// code on all of them.
#ifndef FOURTONES_PLATFORM_H
#define FOURTONES_PLATFORM_H

#include <string>

namespace fourtones {

// Tell the player of the game's files that could not be used: where they
// were looked for, list (lines "  not there: FILE, FILE" and "  FILE: why",
// each ending in a newline), and what to do here. The game goes on.
void showassetproblems(const std::string &list);

// The status main returns; on Windows the process ends in here instead.
int leave(int status);

} // namespace fourtones

#endif
