/*
 *    Four Tones: the desktop around the game.
 *
 *    Under X11 the library names every window "allegro" and gives it its
 *    own icon; desktops group windows under their menu entries by that
 *    class, so the game names its window and shows its own icon (drawn from
 *    the SVG at build time). On Windows the icon is the resource the
 *    library looks for by name, in the program's resource script.
 *    The library ignores the window's close button unless a callback is
 *    installed; ours runs on the library's own thread, so it only sets a
 *    flag that the front end reads between its steps. On Linux the sound
 *    drivers' probing makes ALSA print its complaints, which a player reads
 *    as errors: they are sent to a handler that drops them.
 */

#include "desktop.h"

#include <allegro.h>

#include <atomic>

#ifdef FOURTONES_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

#ifdef FOURTONES_HAVE_XICON
#include <xalleg.h>
// The window's icon under X11, read as the window is made; the library
// declares it only for its own use. Ours is in xicon.c.
extern "C" void *allegro_icon;
extern "C" char **fourtonesicon;
#endif

namespace fourtones {

namespace {

std::atomic<bool> closerequested(false);

// Called by the library, on its own thread, when the window is to close.
void noteclose()
{
    closerequested = true;
}

#ifdef FOURTONES_HAVE_ALSA
// ALSA's messages while the drivers probe for a device: the game says
// itself whether it has sound.
void dropalsamessage(const char *, int, const char *, int, const char *, ...) {}
#endif

} // namespace

void identifywindow()
{
#ifdef FOURTONES_HAVE_XICON
    xwin_set_window_name("fourtones", "Fourtones");
    allegro_icon = fourtonesicon;
#endif
}

void watchclosebutton()
{
    set_close_button_callback(noteclose);
}

bool windowclosed()
{
    return closerequested;
}

void hushsoundprobe()
{
#ifdef FOURTONES_HAVE_ALSA
    snd_lib_error_set_handler(dropalsamessage);
#endif
}

bool soundplays()
{
    return digi_driver && digi_driver->id != DIGI_NONE;
}

} // namespace fourtones
