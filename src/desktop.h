// What the game asks of the desktop beyond drawing, input and sound: the
// window's name and icon, the window's close button, and a sound start that
// keeps the sound library's own diagnostics off the player's terminal and its
// buffer short.
#ifndef FOURTONES_DESKTOP_H
#define FOURTONES_DESKTOP_H

namespace fourtones {

// Give the window the game's class (fourtones, Fourtones) and icon, where the
// desktop reads them from the window. Call before the library starts.
void identifywindow();

// Have the window's close button (or the window manager's close request)
// noted rather than ignored. Call once the window is open.
void watchclosebutton();

// The player has asked the window to close.
bool windowclosed();

// Keep the sound library's probing from writing to the standard error
// stream. Call before the sound devices are installed.
void hushsoundprobe();

// Ask the sound driver for a buffer that keeps a tone close behind its light,
// unless the player's own library configuration names one. Call before the
// sound devices are installed.
void choosesoundbuffer();

// A sound device was found and opened by the library's installer.
bool soundplays();

} // namespace fourtones

#endif
