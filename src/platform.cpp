/*
 *    Four Tones: what every platform does alike around the game.
 *
 *    The library ignores the window's close button unless a callback is
 *    installed; ours runs on the library's own thread, so it only sets a
 *    flag that the front end reads between its steps.
 */

#include "platform.h"

#include <allegro.h>

#include <atomic>
#include <cstdio>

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

void printassetproblems(const std::string &where, const std::string &list, const char *whattodo)
{
    fprintf(stderr, "fourtones: can't use these of the game's files %s, and goes on without them:\n%s"
                    "fourtones: %s\n",
            where.c_str(), list.c_str(), whattodo);
}

} // namespace fourtones
