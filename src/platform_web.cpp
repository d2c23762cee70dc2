// Four Tones in a web browser. The standard error lines appear in the page's
// message area; the page fetches the files from beside itself on the
// server, so the folder named is the page's address.
#include "platform.h"

#include <emscripten.h>

namespace fourtones {

void identifywindow()
{
    // The page names the game and gives it its icon.
}

void hushsoundprobe()
{
    // The port's sound start says nothing.
}

void choosesoundbuffer()
{
    // The port mixes in blocks of its own; no library configuration sets them.
}

void showassetproblems(const std::string &list)
{
    const char *page = emscripten_run_script_string("location.href.replace(/[?#].*$/, '').replace(/[^/]*$/, '')");
    printassetproblems(std::string("at ") + page, list,
                       "they belong in the folders images and sounds beside index.html on the server: "
                       "upload the whole unpacked zip again");
}

int leave(int status)
{
    return status; // to the port, which ends the program and tells the page
}

} // namespace fourtones
