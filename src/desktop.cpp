/*
 *    Four Tones: the desktop around the game.
 *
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
