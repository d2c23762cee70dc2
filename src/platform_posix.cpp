// Linux and other POSIX desktops: the player sees the standard error stream
// (in the terminal or the desktop's log), and the library ends cleanly at exit.
#include "platform.h"

#include <cstdio>
#include <unistd.h>

namespace fourtones {

void showassetproblems(const std::string &list)
{
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        snprintf(cwd, sizeof cwd, "the current folder");
    fprintf(stderr,
            "fourtones: can't use these of the game's files in %s, and goes on without them:\n%s"
            "fourtones: start it in the folder that holds images/ and sounds/: ./scripts/play from a "
            "source tree, the command fourtones where it is installed; rebuilding or reinstalling "
            "puts good copies there\n",
            cwd, list.c_str());
}

int leave(int status)
{
    return status;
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
