/*
 *    Four Tones: the desktop around the game on Linux.
 *
 *    Under X11 the library names every window "allegro" and gives it its
 *    own icon; desktops group windows under their menu entries by that
 *    class, so the game names its window and shows its own icon (drawn from
 *    the SVG at build time). The sound drivers' probing makes ALSA print
 *    its complaints, which a player reads as errors: they are sent to a
 *    handler that drops them.
 */

#include "desktop.h"

#include <allegro.h>
#include <xalleg.h>

#include <alsa/asoundlib.h>

// The window's icon under X11, read as the window is made; the library
// declares it only for its own use. Ours is in xicon.c.
extern "C" void *allegro_icon;
extern "C" char **fourtonesicon;

namespace fourtones {

namespace {

// ALSA's messages while the drivers probe for a device: the game says
// itself whether it has sound.
void dropalsamessage(const char *, int, const char *, int, const char *, ...) {}

} // namespace

void identifywindow()
{
    xwin_set_window_name("fourtones", "Fourtones");
    allegro_icon = fourtonesicon;
}

void hushsoundprobe()
{
    snd_lib_error_set_handler(dropalsamessage);
}

} // namespace fourtones
