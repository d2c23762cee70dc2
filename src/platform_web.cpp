// Four Tones in a web browser. The standard error lines appear in the page's
// message area; the page fetches the files from beside itself on the
// server, so the folder named is the page's address.
// The page shows the game's texts as its own, for a phone's small screen and
// for screen readers, presses the colours for a keyboard at the click
// areas the game reports, and names each colour as the game lights it.
#include "platform.h"

#include <allegro.h>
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

EM_JS(void, pagecolour, (int code, const char *name, const char *tonefile), {
    if (Module['fourtonesColour'])
        Module['fourtonesColour'](code, UTF8ToString(name), UTF8ToString(tonefile));
});

EM_JS(void, pagelit, (int code), {
    if (Module['fourtonesLit'])
        Module['fourtonesLit'](code);
});

namespace fourtones {

void identifywindow()
{
    // The page names the game and gives it its icon.
}

void betweensteps()
{
    // The page's thread is the browser's too: a yield (the port's wait) ends
    // the task, so the start-up is many short ones, not one long one.
    rest(0);
}

void preparesound()
{
    // The port's sound start says nothing, and it mixes in blocks of its own.
}

void showassetproblems(const std::string &list)
{
    const char *page = emscripten_run_script_string("location.href.replace(/[?#].*$/, '').replace(/[^/]*$/, '')");
    printassetproblems(std::string("at ") + page, list,
                       "they belong in the folders images and sounds beside index.html on the server: "
                       "upload the whole unpacked zip again");
}

// A page has no close button of the game's: its waits sleep whole, each
// one timer of the browser's, which keeps the demonstration's pace.
unsigned sleepstep()
{
    return 1000;
}

int leave(int status)
{
    return status; // to the port, which ends the program and tells the page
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

void reportcolour(int code, const char *name, const char *tonefile)
{
    pagecolour(code, name, tonefile);
}

void reportlit(int code)
{
    pagelit(code);
}

} // namespace fourtones
