/*
 *    Four Tones on Linux (X11, ALSA).
 *
 *    Under X11 the library names every window "allegro" and gives it its
 *    own icon; desktops group windows under their menu entries by that
 *    class, so the game names its window and shows its own icon (drawn from
 *    the SVG at build time). The sound drivers' probing makes ALSA print
 *    its complaints, which a player reads as errors: they are sent to a
 *    handler that drops them. The player sees the standard error stream
 *    (in the terminal or the desktop's log).
 */

#include "platform.h"

#include <allegro.h>
#include <xalleg.h>

#include <alsa/asoundlib.h>

#include <unistd.h>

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

void betweensteps()
{
    // The program has a thread of its own here.
}

void hushsoundprobe()
{
    snd_lib_error_set_handler(dropalsamessage);
}

void showassetproblems(const std::string &list)
{
    char cwd[4096];
    printassetproblems(getcwd(cwd, sizeof cwd) ? std::string("in ") + cwd : "in the current folder", list,
                       "start it in the folder that holds images/ and sounds/: ./scripts/play from a "
                       "source tree, the command fourtones where it is installed; rebuilding or "
                       "reinstalling puts good copies there");
}

int leave(int status)
{
    return status; // and the library shuts down cleanly at exit
}

// The window is all there is around the game's screen. Weak, so that the
// in-process tests can stand in for a page and hear what the game reports.
__attribute__((weak)) void reporttext(const char *, int, int)
{
}

__attribute__((weak)) void reportclear()
{
}

__attribute__((weak)) void reportclickarea(int, int, int, int, int)
{
}

} // namespace fourtones
