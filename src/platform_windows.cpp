// Four Tones on Windows. A GUI program has no standard error a player can see,
// so the assets that could not be used are listed in one message box; and
// the process ends without the library's shutdown of its window (see leave()).
#include "platform.h"

#include <allegro.h>
#include <winalleg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <direct.h>
#include <string>

namespace fourtones {

void identifywindow()
{
    // The window's icon is the resource the library looks for by name
    // (packaging/windows/fourtones.rc.in); the class is the library's.
}

void betweensteps()
{
    // The program has a thread of its own here.
}

void preparesound()
{
    // DirectSound probes without a word and keeps a buffer of its own.
}

void showassetproblems(const std::string &list)
{
    char cwd[4096];
    if (!_getcwd(cwd, sizeof cwd))
        snprintf(cwd, sizeof cwd, "the folder it was started from");
    std::string files = list;
    std::replace(files.begin(), files.end(), '/', '\\'); // as Explorer shows the paths
    // allegro_message() takes a format; the list goes in as an argument.
    allegro_message("Four Tones could not use these files in %s:\n\n%s\n"
                    "They belong in the images and sounds folders beside fourtones.exe. "
                    "Unpack the whole zip again to get good copies, and start fourtones.exe "
                    "from its folder. The game goes on without them.",
                    cwd, files.c_str());
}

// Half a second, as on Linux: a closed window is gone within a second.
unsigned sleepstep()
{
    return 500;
}

int leave(int status)
{
    // The library's exit handler shuts the windowed DirectDraw mode down while
    // it holds the lock its window thread needs on losing the focus, and it
    // moves the window off the screen, which makes Wine's X11 driver (under a
    // window manager) take the focus away: both threads then wait for good.
    // The window, DirectDraw, DirectSound and DirectInput go with the process,
    // so it ends here, past the exit handlers and the system libraries'
    // detach code, which under Wine on a loaded machine sometimes killed
    // the process by a signal as its other threads went.
    fflush(NULL);
    TerminateProcess(GetCurrentProcess(), status);
    std::_Exit(status);
}

// The window is all there is around the game's screen.
void reporttext(const char *, int, int)
{
}

void reportclear()
{
}

void reportclickarea(int, int, int, int, int)
{
}

void reportcolour(int, const char *, const char *)
{
}

void reportlit(int)
{
}

} // namespace fourtones
