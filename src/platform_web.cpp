// Web browsers: the standard error lines appear in the page's message area.
// The page fetches the files from beside itself on the server, so the folder
// named is the page's address. main returns to the library's web port, which
// ends the program and tells the page. The page shows the game's texts as
// its own, for a phone's small screen and for screen readers, and presses
// the colours for a keyboard at the click areas the game reports.
#include "platform.h"

#include <emscripten.h>

#include <cstdio>

// Each reaches the page's handler, where it has one.
EM_JS(void, pagetext, (const char *text, int x, int y), {
    if (Module['fourtonesText'])
        Module['fourtonesText'](UTF8ToString(text), x, y);
});

EM_JS(void, pagecleared, (), {
    if (Module['fourtonesCleared'])
        Module['fourtonesCleared']();
});

EM_JS(void, pageclickarea, (int code, int left, int top, int right, int bottom), {
    if (Module['fourtonesClickArea'])
        Module['fourtonesClickArea'](code, left, top, right, bottom);
});

namespace fourtones {

void showassetproblems(const std::string &list)
{
    const char *page = emscripten_run_script_string("location.href.replace(/[?#].*$/, '').replace(/[^/]*$/, '')");
    fprintf(stderr,
            "fourtones: can't use these of the game's files at %s, and goes on without them:\n%s"
            "fourtones: they belong in the folders images and sounds beside index.html on the server: "
            "upload the whole unpacked zip again\n",
            page, list.c_str());
}

int leave(int status)
{
    return status;
}

void reporttext(const char *text, int x, int y)
{
    pagetext(text, x, y);
}

void reportclear()
{
    pagecleared();
}

void reportclickarea(int code, int left, int top, int right, int bottom)
{
    pageclickarea(code, left, top, right, bottom);
}

} // namespace fourtones
