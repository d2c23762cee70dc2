/*
 *    Four Tones: the desktop around the game, the part every platform shares.
 *
 *    The library ignores the window's close button unless a callback is
 *    installed; ours runs on the library's own thread, so it only sets a
 *    flag that the front end reads between its steps. The window's name and
 *    icon and the sound probe's diagnostics differ by platform: they are in
 *    desktop_linux.cpp, desktop_win.cpp and desktop_web.cpp.
 */

#include "desktop.h"

#include <allegro.h>

#include <atomic>

namespace fourtones {

namespace {

std::atomic<bool> closerequested(false);

// Called by the library, on its own thread, when the window is to close.
void noteclose()
{
    closerequested = true;
}

} // namespace

void watchclosebutton()
{
    set_close_button_callback(noteclose);
}

bool windowclosed()
{
    return closerequested;
}

bool soundplays()
{
    return digi_driver && digi_driver->id != DIGI_NONE;
}

} // namespace fourtones
