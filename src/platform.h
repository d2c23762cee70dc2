// What a platform adds to the game: the window's name and icon, its close
// button, the sound start, where the player learns of a bad asset, how the
// program ends, and who else hears what the game shows. platform.cpp holds what every platform does alike;
// platform_linux.cpp, platform_windows.cpp and platform_web.cpp (the one
// FOURTONES_PLATFORM names is built) each the rest, for their platform.
#ifndef FOURTONES_PLATFORM_H
#define FOURTONES_PLATFORM_H

#include <string>

namespace fourtones {

// Alike on every platform (platform.cpp).

// Have the window's close button noted rather than ignored; call once the window is open.
void watchclosebutton();

// The player has asked the window to close.
bool windowclosed();

// A sound device was found and opened by the library's installer.
bool soundplays();

// Each platform's own (platform_NAME.cpp).

// The longest the game sleeps at a time, in ms: how long a close request
// may go unseen in the middle of a wait.
unsigned sleepstep();

// Give the window the game's class and icon, where the desktop reads them; call before the library starts.
void identifywindow();

// Ready the sound drivers: keep their probing off the player's screen, and
// ask for a buffer that keeps a tone close behind its light unless the
// player's own library configuration names one; call before installing sound.
void preparesound();

// Let the system run between the start-up's steps (the library's, and each
// file read), where the program has the system's only thread; elsewhere,
// hand the display what was drawn so far.
void betweensteps();

// Tell the player, where they look, which of the game's files could not be used
// (list: lines "  not there: FILE, FILE" and "  FILE: why", each ending in a
// newline), where they were looked for and what to do. The game goes on.
void showassetproblems(const std::string &list);

// The status main returns; a platform may end the process in here instead.
int leave(int status);

// What the game shows, told to whatever surrounds the screen: a web page
// shows the texts as its own, lets a keyboard press the colours and names
// each colour as it lights; a
// desktop does nothing. reporttext: a text just drawn, its top-left corner
// at (x, y) (blanks erase what they cover); reportclear: the whole screen
// was cleared; reportclickarea: a colour code's click area, inclusive;
// reportcolour: a colour code's name and its tone's file, told once at the
// start; reportlit: a colour code just drawn lit, in a demonstration or a press.
void reporttext(const char *text, int x, int y);
void reportclear();
void reportclickarea(int code, int left, int top, int right, int bottom);
void reportcolour(int code, const char *name, const char *tonefile);
void reportlit(int code);

// For the platforms whose player reads the standard error stream: the asset
// report there, naming where the files were looked for and what to do.
void printassetproblems(const std::string &where, const std::string &list, const char *whattodo);

} // namespace fourtones

#endif
