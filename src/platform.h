// What differs between the platforms the game runs on, Linux (and other
// POSIX desktops), Windows and web browsers: where the player learns of a
// bad asset, how the program ends, and who else hears what the game shows. platform_posix.cpp, platform_win.cpp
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

// What the game shows, told to whatever surrounds the screen: a web page
// shows the texts as its own and lets a keyboard press the colours; a
// desktop does nothing. reporttext: a text just drawn, its top-left corner
// at (x, y) (blanks erase what they cover); reportclear: the whole screen
// was cleared; reportclickarea: a colour code's click area, inclusive.
void reporttext(const char *text, int x, int y);
void reportclear();
void reportclickarea(int code, int left, int top, int right, int bottom);

} // namespace fourtones

#endif
