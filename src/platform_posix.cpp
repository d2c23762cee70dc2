// Linux and other POSIX desktops: the player sees the standard error lines
// (in the terminal or the desktop's log), and the library ends cleanly at exit.
#include "platform.h"

namespace fourtones {

void noteasset(const char *, const char *)
{
}

void shownotedassets()
{
}

int leave(int status)
{
    return status;
}

} // namespace fourtones
