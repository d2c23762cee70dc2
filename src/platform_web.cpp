// Web browsers: the standard error lines appear in the page's message area,
// but their advice is for a desktop, so once start-up has tried every asset
// one more line says where the page's files belong. main returns to the
// library's web port, which ends the program and tells the page.
#include "platform.h"

#include <cstdio>

namespace fourtones {

namespace {
int noted = 0; // assets that could not be used
}

void noteasset(const char *, const char *)
{
    noted++;
}

void shownotedassets()
{
    if (noted == 0)
        return;
    fprintf(stderr,
            "fourtones: %d of the game's files could not be used (named above); on the web they "
            "belong in the folders images and sounds beside index.html on the server: upload the "
            "whole unpacked zip again. The game goes on without them.\n",
            noted);
    noted = 0;
}

int leave(int status)
{
    return status;
}

} // namespace fourtones
