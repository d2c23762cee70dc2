/*
 *    Four Tones on Linux (X11, ALSA).
 *
 *    Under X11 the library names every window "allegro" and gives it its
 *    own icon; desktops group windows under their menu entries by that
 *    class, so the game names its window and shows its own icon (drawn from
 *    the SVG at build time). The sound drivers' probing makes ALSA print
 *    its complaints, which a player reads as errors: they are sent to a
 *    handler that drops them. The player sees the standard error stream
 *    (in the terminal or the desktop's log). The library's ALSA driver
 *    puts a tone 40 ms and more behind its light, so the game plays
 *    through its own driver on the library's mixer
 *    (platform_linux_sound.c) unless the player's configuration names a
 *    driver or a buffer; the library's driver, if it plays after all, is
 *    asked for four short periods.
 *
 *    The library makes the window's icon from its XPM as the window opens,
 *    asking the X server for each of the icon's colours in a round trip of
 *    its own: over a hundred of them, some 3 ms before the first picture.
 *    On a true-colour screen a colour's pixel follows from the visual's
 *    masks, so the game makes the icon itself, with its colours worked out
 *    here.
 */

#include "platform.h"
#include "platform_linux_sound.h"

#include <allegro.h>
#include <xalleg.h>

#include <X11/xpm.h>
#include <alsa/asoundlib.h>

#include <cstring>
#include <unistd.h>

// The window's icon under X11, read as the window is made; the library
// declares it only for its own use. Ours is in xicon.c.
extern "C" void *allegro_icon;
extern "C" char **fourtonesicon;
// Sends what was drawn to the X server now; the library's own, declared only
// in its sources.
extern "C" void _xwin_flush_buffers(void);

namespace fourtones {

namespace {

// ALSA's messages while the drivers probe for a device: the game says
// itself whether it has sound.
void dropalsamessage(const char *, int, const char *, int, const char *, ...) {}

// The library's driver mixes one period ahead and hands ALSA at most one
// period per 10 ms tick of its background thread, so a period must be
// longer than the tick for the buffer to refill after a late tick: 512
// frames (11.6 ms at 44.1 kHz). Two of them ran dry on a busy machine, three
// now and then through a sound server; four did not, and put a tone some
// 50 ms after its call. It plays only where the game's own driver can't.
const char *shortbuffer = "[sound]\nalsa_fragsize = 512\nalsa_numfrags = 4\n";

// The library's own window defaults: the name, the class and the hints.
void (*librarydefaults)(void);

// A colour channel of 16 bits as the mask's bits of a pixel, rounded.
unsigned long channel(unsigned short value, unsigned long mask)
{
    if (!mask)
        return 0;
    int shift = __builtin_ctzl(mask);
    unsigned long top = mask >> shift;
    return (value * top + 32767) / 65535 << shift;
}

// The icon's colours on a true-colour visual, without asking the server.
// The XPM names them as #RRGGBB, which Xlib parses by itself.
int truecolour(Display *display, Colormap colormap, char *name, XColor *colour, void *visual)
{
    if (name && !XParseColor(display, colormap, name, colour))
        return -1;
    const Visual *v = static_cast<const Visual *>(visual);
    colour->pixel = channel(colour->red, v->red_mask) | channel(colour->green, v->green_mask) |
                    channel(colour->blue, v->blue_mask);
    return 1;
}

// Nothing was taken from the colour map, so nothing is given back.
int keepcolours(Display *, Colormap, Pixel *, int, void *)
{
    return 0;
}

// The window's defaults as the library sets them, and the game's icon.
// Called by the library, with the display locked, whenever it (re)makes
// the window.
void windowdefaults()
{
    librarydefaults();
    if (_xwin.wm_window == None)
        return;
    Display *display = _xwin.display;
    Visual *visual = DefaultVisual(display, DefaultScreen(display));
    XpmAttributes ask;
    ask.valuemask = 0;
    if (visual->c_class == TrueColor) {
        ask.valuemask = XpmAllocColor | XpmFreeColors | XpmColorClosure;
        ask.alloc_color = truecolour;
        ask.free_colors = keepcolours;
        ask.color_closure = visual;
    }
    XWMHints *hints = XGetWMHints(display, _xwin.wm_window);
    if (!hints)
        return;
    if (XpmCreatePixmapFromData(display, _xwin.wm_window, fourtonesicon, &hints->icon_pixmap,
                                &hints->icon_mask, &ask) == XpmSuccess) {
        hints->flags |= IconPixmapHint | IconMaskHint;
        XSetWMHints(display, _xwin.wm_window, hints);
    }
    XFree(hints);
}

} // namespace

void identifywindow()
{
    xwin_set_window_name("fourtones", "Fourtones");
    allegro_icon = NULL;
    // Taken once: a second start in the same process must not wrap our own.
    if (_xwin_window_defaultor != windowdefaults) {
        librarydefaults = _xwin_window_defaultor;
        _xwin_window_defaultor = windowdefaults;
    }
}

void betweensteps()
{
    // The program has a thread of its own here. What is drawn reaches the
    // X server on the library's next 10 ms flush or the next retrace wait:
    // sent before each file the first pass reads, the instruction image is
    // on screen while the board's files load.
    _xwin_flush_buffers();
}

void preparesound()
{
    snd_lib_error_set_handler(dropalsamessage);

    // The player's allegro.cfg (or ~/.allegrorc) wins: a driver or a buffer
    // it names, even in part, is left whole to it and the library. The
    // override is the library's layer above that file, kept in memory only,
    // so nothing is written back to it.
    bool buffernamed =
        get_config_string("sound", "alsa_fragsize", NULL) || get_config_string("sound", "alsa_numfrags", NULL);
    if (buffernamed)
        return;
    override_config_data(shortbuffer, static_cast<int>(strlen(shortbuffer)));
    if (!get_config_string("sound", "digi_card", NULL))
        fourtones_register_sound();
}

void showassetproblems(const std::string &list)
{
    char cwd[4096];
    printassetproblems(getcwd(cwd, sizeof cwd) ? std::string("in ") + cwd : "in the current folder", list,
                       "start it in the folder that holds images/ and sounds/: ./scripts/play from a "
                       "source tree, the command fourtones where it is installed; rebuilding or "
                       "reinstalling puts good copies there");
}

// Half a second: with the shutdown after it, a closed window is gone
// within a second. Each sleep wakes a little late, so fewer keep the pace:
// in tenths, a 975 ms colour came out 7 ms long. Weak, so that the
// in-process tests can sleep whole waits and see them as the game asks.
__attribute__((weak)) unsigned sleepstep()
{
    return 500;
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

__attribute__((weak)) void reportcolour(int, const char *, const char *)
{
}

__attribute__((weak)) void reportlit(int)
{
}

} // namespace fourtones
